#pragma once
#include <QString>

class QObject;

// The two design-time values that form translation reads from a component (a widget or an
// action). Both live in dynamic properties, so any QObject can carry them:
//   "tag"  (int)     the catalog id of the component's first text; 10000 or less (or unset)
//                    leaves the component untranslated;
//   "hint" (QString) the design-time hint; only a component with a hint gets a translated one.
// Set them through these helpers: SetComponentHint also shows the hint, the part before a '|'
// as tool tip and the part after it (or all of it) on the status line.
void SetComponentTag(QObject* component, int tag);
int ComponentTag(const QObject* component);

void SetComponentHint(QObject* component, const QString& hint);
QString ComponentHint(const QObject* component);
