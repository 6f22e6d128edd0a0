#pragma once

// Indexes of the form's processStack, named after the widget they select.
// Every page shows the panel of its own number but the internal-error page,
// which shows AttemptFailed; Validate, FixConfig, AttemptFailed and
// ValidationFailed are selected by the configuration and authentication pages
// themselves, and no page has their numbers.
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

// The name by which the main window refuses a switch to a page id that is
// the number of a panel the pages select themselves: someone asked for a
// panel rather than a page. ValidationFailed has none: a switch to its number
// is refused as one to an unknown page, like any id without a page.
inline const char *refusedPanelName(int pageId)
{
    switch (pageId) {
    case Validate:
        return "validate";
    case FixConfig:
        return "tofix";
    case AttemptFailed:
        return "attempt failed";
    default:
        return nullptr;
    }
}

} // namespace Panel
