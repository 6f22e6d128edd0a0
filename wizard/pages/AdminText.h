#pragma once

class MapVariables;
class QString;

// The administrator's texts in the window's labels, with this run's values
// (a typed user name, a network's name) expanded into them. A label shows its
// text as markup when the text looks like markup, so a value pasted in as it
// stands could turn a plain text into markup, or add its own tags and images
// to the administrator's.
namespace AdminText {

// The expanded text for a label that decides the format itself: shown as
// markup exactly when the administrator's text is markup, every value shown
// as it is.
QString forLabel(MapVariables &variables, const QString &text);

} // namespace AdminText
