/*
 * Stores a component's catalog tag and hint as dynamic properties and, for hints, also shows the
 * split texts on widgets and actions.
 */
#include "shared/ui/component_tag.h"

#include <QAction>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kTagProperty = "tag";
constexpr const char* kHintProperty = "hint";
}  // namespace

void SetComponentTag(QObject* component, int tag) { component->setProperty(kTagProperty, tag); }

// An unset tag reads as 0.
int ComponentTag(const QObject* component) { return component->property(kTagProperty).toInt(); }

void SetComponentHint(QObject* component, const QString& hint) {
  component->setProperty(kHintProperty, hint);
  // "short|long": the short part pops up, the long part goes to the status line.
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  const QString shortHint = bar < 0 ? hint : hint.left(bar);
  const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
  // Any other QObject keeps only the property.
  if (auto* widget = qobject_cast<QWidget*>(component)) {
    widget->setToolTip(shortHint);
    widget->setStatusTip(longHint);
  } else if (auto* action = qobject_cast<QAction*>(component)) {
    action->setToolTip(shortHint);
    action->setStatusTip(longHint);
  }
}

QString ComponentHint(const QObject* component) { return component->property(kHintProperty).toString(); }
