#pragma once
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QWidget;
struct CatalogTable;

// Every caption a form can show, hidden ones included (a hidden check box may be shown later):
// window titles, labels, buttons, group and tab titles, menu and action texts, combo items,
// radio items, header sections, status panels, tool tips and status tips. What the user types
// or the program fills in (edits, memos) is left out.
QStringList FormCaptions(QWidget* form);

// The captions of `form` that belong to another language than catalog slot `slot`: the text of
// another language's part of an entry of `catalog` whose own part in `slot` differs, or in
// English a text with a letter outside ASCII, or in Spanish one with a letter only Portuguese
// writes. Empty when the whole form speaks the language of `slot`.
std::vector<std::string> ForeignCaptions(QWidget* form, const CatalogTable& catalog, int slot);
