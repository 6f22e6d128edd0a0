#pragma once

// The wizard's page ids, the panels of the form's page stack and the step
// tabs, each defined here once.
//
// It sits in the engine beside the routing rule, not in wizard/: the routing
// rule and the configuration-loading thread answer in page ids, and the
// engine must not include the wizard. The panels come along because they
// share the ids' numbering (a page id of 7, 10, 11 or 12 names a panel, and
// the main window refuses it as such), the tabs because each page has one;
// all are plain numbers, so the engine gains no tie to the form by them.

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

// Indexes of the form's processStack, named after the widget they select.
// Every page shows the panel of its own number but the internal-error page,
// which shows AttemptFailed; Validate, FixConfig, AttemptFailed and
// ValidationFailed are selected by the configuration and authentication pages
// themselves.
namespace Panel {

constexpr int LoadConfig = 0;           // loadConfig_page
constexpr int NetworkSelection = 1;     // networkselection_page
constexpr int AdapterSelect = 2;        // adapterselect_page
constexpr int Message = 3;              // message_page
constexpr int Credentials = 4;          // welcome_page
constexpr int Configure = 5;            // configure_page
constexpr int Authenticate = 6;         // authenticate_page
constexpr int Validate = 7;             // validate_page
constexpr int Connected = 8;            // connected_page
constexpr int ConfigNotFound = 9;       // configNotFoundPage
constexpr int FixConfig = 10;           // fixConfigPage
constexpr int AttemptFailed = 11;       // attemptFailedPage
constexpr int ValidationFailed = 12;    // validationFailed

} // namespace Panel

// The step tabs on the window's left, top to bottom.
enum class StepTab { Welcome, Configure, Authenticate, ValidateConnectivity, Connected };
