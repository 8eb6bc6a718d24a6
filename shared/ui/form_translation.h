#pragma once
#include "shared/status_code.h"

class QObject;

// Puts the catalog texts of the current language into a form. A component whose tag (see
// component_tag.h) is above 10000 takes its caption, items, sections, panels and hint from the
// catalog entries starting at its tag; docs/forms.md lists what each kind of widget takes.

// The id returned when a component's tag names no catalog entry.
constexpr StatusCode kStringNotDefined = 15425;

// Translates the component, then its children in creation order, depth first. The first
// failure stops the walk: the components after it keep their design-time texts.
StatusCode TranslateComponentTree(QObject* component);

// Translates one component: 0, or kStringNotDefined when its tag has no entry.
StatusCode TranslateComponent(QObject* component);

// What a form's constructor does: translates the form and shows a failure in a message box.
StatusCode TranslateForm(QObject* form);
