#pragma once
// The "steps." word keys the wording says, each with the placeholders it fills; a sentence is
// only ever said through one of these, so the catalogs can be checked against them.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "recorder_core/language/language.hpp"

namespace recorder_core::capture::title {

struct StepKey {
  std::string_view name;
  std::array<std::string_view, 2> fills{};  // in the order their values are given; unused ones empty
  std::size_t count() const { return fills[0].empty() ? 0 : fills[1].empty() ? 1 : 2; }
};

namespace keys {
inline constexpr StepKey dialog_opens{"steps.dialogOpens"};
inline constexpr StepKey window_opens{"steps.windowOpens"};
inline constexpr StepKey menu_opens{"steps.menuOpens"};
inline constexpr StepKey label{"steps.label", {"label"}};
inline constexpr StepKey click{"steps.click", {"object"}};
inline constexpr StepKey click_here{"steps.clickHere"};
inline constexpr StepKey right_click{"steps.rightClick", {"object"}};
inline constexpr StepKey right_click_here{"steps.rightClickHere"};
inline constexpr StepKey double_click{"steps.doubleClick", {"object"}};
inline constexpr StepKey double_click_here{"steps.doubleClickHere"};
inline constexpr StepKey triple_click{"steps.tripleClick", {"object"}};
inline constexpr StepKey triple_click_here{"steps.tripleClickHere"};
inline constexpr StepKey held_click{"steps.heldClick", {"keys", "object"}};
inline constexpr StepKey held_click_here{"steps.heldClickHere", {"keys"}};
inline constexpr StepKey press{"steps.press", {"keys"}};
inline constexpr StepKey type_into{"steps.typeInto", {"object"}};
inline constexpr StepKey type_into_the_field{"steps.typeIntoTheField"};
inline constexpr StepKey open_from_launcher{"steps.openFromLauncher", {"label"}};
inline constexpr StepKey open_from_tray{"steps.openFromTray", {"label"}};
inline constexpr StepKey open_menu{"steps.openMenu", {"label"}};
inline constexpr StepKey the_named_menu{"steps.theNamedMenu", {"label"}};
inline constexpr StepKey the_named_tab{"steps.theNamedTab", {"label"}};
inline constexpr StepKey choose{"steps.choose", {"object"}};
inline constexpr StepKey pick{"steps.pick", {"object"}};
inline constexpr StepKey choose_from_menu{"steps.chooseFromMenu", {"object", "menu"}};
inline constexpr StepKey in_the_menu{"steps.inTheMenu", {"object", "menu"}};
inline constexpr StepKey a_window{"steps.aWindow"};
inline constexpr StepKey a_recent_document{"steps.aRecentDocument"};
inline constexpr StepKey turn_on{"steps.turnOn", {"object"}};
inline constexpr StepKey turn_off{"steps.turnOff", {"object"}};
inline constexpr StepKey drag_to{"steps.dragTo", {"object", "place"}};
inline constexpr StepKey drag{"steps.drag", {"object"}};
inline constexpr StepKey drag_to_only{"steps.dragToOnly", {"place"}};
inline constexpr StepKey drag_here{"steps.dragHere"};
inline constexpr StepKey move_app_window{"steps.moveAppWindow", {"app"}};
inline constexpr StepKey move_window{"steps.moveWindow"};
inline constexpr StepKey in_toolbar{"steps.inToolbar"};
inline constexpr StepKey in_popover{"steps.inPopover"};
inline constexpr StepKey in_menu_bar{"steps.inMenuBar"};
inline constexpr StepKey in_dialog{"steps.inDialog"};
inline constexpr StepKey in_sidebar{"steps.inSidebar"};
inline constexpr StepKey in_titled{"steps.inTitled", {"title"}};
inline constexpr StepKey in_app{"steps.inApp", {"app"}};
inline constexpr StepKey in_launcher{"steps.inLauncher"};
inline constexpr StepKey in_tray{"steps.inTray"};
inline constexpr StepKey from_context_menu{"steps.fromContextMenu"};
inline constexpr StepKey from_context_menu_in{"steps.fromContextMenuIn", {"app"}};
inline constexpr StepKey shows{"steps.shows", {"shown"}};
inline constexpr StepKey the_text{"steps.theText"};
inline constexpr StepKey the_browser_view{"steps.theBrowserView"};
inline constexpr StepKey the_button{"steps.theButton"};
inline constexpr StepKey the_cell{"steps.theCell"};
inline constexpr StepKey the_checkbox{"steps.theCheckbox"};
inline constexpr StepKey the_close_button{"steps.theCloseButton"};
inline constexpr StepKey the_colour_well{"steps.theColourWell"};
inline constexpr StepKey the_column{"steps.theColumn"};
inline constexpr StepKey the_combo_box{"steps.theComboBox"};
inline constexpr StepKey the_disclosure_triangle{"steps.theDisclosureTriangle"};
inline constexpr StepKey the_dock_item{"steps.theDockItem"};
inline constexpr StepKey the_drawer{"steps.theDrawer"};
inline constexpr StepKey the_full_screen_button{"steps.theFullScreenButton"};
inline constexpr StepKey the_group{"steps.theGroup"};
inline constexpr StepKey the_heading{"steps.theHeading"};
inline constexpr StepKey the_image{"steps.theImage"};
inline constexpr StepKey the_stepper{"steps.theStepper"};
inline constexpr StepKey the_link{"steps.theLink"};
inline constexpr StepKey the_list{"steps.theList"};
inline constexpr StepKey the_menu{"steps.theMenu"};
inline constexpr StepKey the_menu_bar{"steps.theMenuBar"};
inline constexpr StepKey the_menu_bar_item{"steps.theMenuBarItem"};
inline constexpr StepKey the_tray_item{"steps.theTrayItem"};
inline constexpr StepKey the_menu_button{"steps.theMenuButton"};
inline constexpr StepKey the_menu_item{"steps.theMenuItem"};
inline constexpr StepKey the_minimize_button{"steps.theMinimizeButton"};
inline constexpr StepKey the_outline{"steps.theOutline"};
inline constexpr StepKey the_pop_up_button{"steps.thePopUpButton"};
inline constexpr StepKey the_progress_indicator{"steps.theProgressIndicator"};
inline constexpr StepKey the_radio_button{"steps.theRadioButton"};
inline constexpr StepKey the_radio_group{"steps.theRadioGroup"};
inline constexpr StepKey the_row{"steps.theRow"};
inline constexpr StepKey the_scroll_area{"steps.theScrollArea"};
inline constexpr StepKey the_scroll_bar{"steps.theScrollBar"};
inline constexpr StepKey the_search_field{"steps.theSearchField"};
inline constexpr StepKey the_password_field{"steps.thePasswordField"};
inline constexpr StepKey the_sheet{"steps.theSheet"};
inline constexpr StepKey the_slider{"steps.theSlider"};
inline constexpr StepKey the_splitter{"steps.theSplitter"};
inline constexpr StepKey the_label{"steps.theLabel"};
inline constexpr StepKey the_switch{"steps.theSwitch"};
inline constexpr StepKey the_tab{"steps.theTab"};
inline constexpr StepKey the_tab_bar{"steps.theTabBar"};
inline constexpr StepKey the_table{"steps.theTable"};
inline constexpr StepKey the_text_area{"steps.theTextArea"};
inline constexpr StepKey the_text_field{"steps.theTextField"};
inline constexpr StepKey the_toolbar{"steps.theToolbar"};
inline constexpr StepKey the_value_indicator{"steps.theValueIndicator"};
inline constexpr StepKey the_web_page{"steps.theWebPage"};
inline constexpr StepKey the_window{"steps.theWindow"};
inline constexpr StepKey the_control{"steps.theControl"};

// Every key above.
inline constexpr std::array ALL = {
    dialog_opens,
    window_opens,
    menu_opens,
    label,
    click,
    click_here,
    right_click,
    right_click_here,
    double_click,
    double_click_here,
    triple_click,
    triple_click_here,
    held_click,
    held_click_here,
    press,
    type_into,
    type_into_the_field,
    open_from_launcher,
    open_from_tray,
    open_menu,
    the_named_menu,
    the_named_tab,
    choose,
    pick,
    choose_from_menu,
    in_the_menu,
    a_window,
    a_recent_document,
    turn_on,
    turn_off,
    drag_to,
    drag,
    drag_to_only,
    drag_here,
    move_app_window,
    move_window,
    in_toolbar,
    in_popover,
    in_menu_bar,
    in_dialog,
    in_sidebar,
    in_titled,
    in_app,
    in_launcher,
    in_tray,
    from_context_menu,
    from_context_menu_in,
    shows,
    the_text,
    the_browser_view,
    the_button,
    the_cell,
    the_checkbox,
    the_close_button,
    the_colour_well,
    the_column,
    the_combo_box,
    the_disclosure_triangle,
    the_dock_item,
    the_drawer,
    the_full_screen_button,
    the_group,
    the_heading,
    the_image,
    the_stepper,
    the_link,
    the_list,
    the_menu,
    the_menu_bar,
    the_menu_bar_item,
    the_tray_item,
    the_menu_button,
    the_menu_item,
    the_minimize_button,
    the_outline,
    the_pop_up_button,
    the_progress_indicator,
    the_radio_button,
    the_radio_group,
    the_row,
    the_scroll_area,
    the_scroll_bar,
    the_search_field,
    the_password_field,
    the_sheet,
    the_slider,
    the_splitter,
    the_label,
    the_switch,
    the_tab,
    the_tab_bar,
    the_table,
    the_text_area,
    the_text_field,
    the_toolbar,
    the_value_indicator,
    the_web_page,
    the_window,
    the_control,
};

}  // namespace keys

// The key's text in the language with its placeholders filled by `values`, in the key's order.
std::string say(const StepKey& key, language::Language language,
                std::initializer_list<std::string_view> values = {});

}  // namespace recorder_core::capture::title
