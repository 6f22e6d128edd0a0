#pragma once

// The wizard's page ids, defined here once.
//
// They sit in the engine beside the routing rule, not in wizard/: the routing
// rule and the configuration-loading thread answer in page ids, and the
// engine must not include the wizard. The form's panels and step tabs are the
// wizard's own (wizard/Panels.h, wizard/pages/StepTabs.h). The numbers 7, 10,
// 11 and 12 name no page: they are panels that pages select themselves.

// What a page hands the main window as its successor, and what the main
// window switches to.
namespace PageId {

constexpr int ConfigurationLoad = 0;
constexpr int NetworkList = 1;
constexpr int Adapter = 2;
constexpr int Message = 3;
constexpr int Credentials = 4;
constexpr int Configuration = 5;
constexpr int Authentication = 6;
constexpr int Connected = 8;
constexpr int BadConfiguration = 9;
constexpr int InternalError = 13;
// Not a page: the main window closes.
constexpr int CloseWizard = 255;

} // namespace PageId
