// Widget makers and value display shared by the editor's object-area pages
// (Objects, "Adv ", Joint Objects): every widget gets its widget id and action
// event id, the editor as its listener and the editor's colours.
#pragma once

#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/radiobutton.hpp>

#include <memory>
#include <string>

#include "gui/textinput/text_fields.h"

class ModMaker;

// a + b held within int.
int saturating_add(int a, int b);
void show_field_int(TextInputField *field, int v);
// "%.2f" with decimals 2.
void show_field_real(TextInputField *field, double v, int decimals = 2);

// A text field of the editor's field colour with the editor as focus listener.
std::unique_ptr<TextInputField> make_page_field(ModMaker *editor, const std::string &id,
                                                const std::string &action, int width);
// Check boxes and radio buttons: background (24, 24, 24), white foreground, the
// editor as action listener. Radio groups get the editor's own prefix.
std::unique_ptr<gcn::CheckBox> make_page_box(ModMaker *editor, const std::string &caption,
                                             const std::string &id, const std::string &action);
std::unique_ptr<gcn::RadioButton> make_page_radio(ModMaker *editor, const std::string &caption,
                                                  const std::string &group, const std::string &id,
                                                  const std::string &action, bool selected);
std::unique_ptr<gcn::Button> make_page_button(ModMaker *editor, const std::string &caption,
                                              const std::string &id, const std::string &action);
