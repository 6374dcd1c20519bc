// The definition lists' functions of groups 8 and 11 beside the panel
// list and the report functions: choosing an index of a panel, the target
// of a link, and the log-in panel; and the designers' tools: where a list
// window sits, a link's summary line, and the panel's window (group 3).

#include "console/access_checks.h"
#include "panels/field_designer_tools.h"
#include "panels/field_information.h"
#include "runtime/program.h"

namespace zq {
namespace {

constexpr int kIndexGroup = 8, kChooseIndexFunction = 9;
constexpr int kListsGroup = 11, kLinkTargetFunction = 4, kLogInPanelFunction = 16;
constexpr int kListPlaceFunction = 31, kLinkSummaryFunction = 32,
              kFieldPageFunction = 33;
constexpr int kPanelsGroup = 3, kPanelWindowFunction = 7;
constexpr int kLinkTargetScreen = 134, kLinkIndexScreen = 198, kLogInPanelScreen = 320;
// The log-in panel's number is element 7 of root 3.
constexpr int kNationalRoot = 3, kLogInElement = 7;

}  // namespace

void Program::define_list_functions() {
  // Arguments: the panel and the prompt screen. The chosen index's
  // number, or 0.
  groups_.define(kIndexGroup, kChooseIndexFunction, [this](GroupCalls::Args args) {
    if (args.size() < 2) return 0;
    const std::optional<PanelDefinition> panel =
        panels_.definition(static_cast<int>(args[0]));
    return panel ? index_chooser_.choose(*panel, static_cast<int>(args[1])) : 0;
  });
  // A link's target: a panel, then one of its indexes; the panel in the
  // low byte and the index in the next, or 0 when either was not chosen.
  groups_.define(kListsGroup, kLinkTargetFunction, [this](GroupCalls::Args) -> int32_t {
    messages_.message(kLinkTargetScreen, WindowSide::kTop);
    const int panel = panel_list_.choose();
    windows_.message_window_close();
    if (panel == 0) return 0;
    const int32_t index =
        groups_.call(kChooseIndexFunction, kIndexGroup, {panel, kLinkIndexScreen});
    return index == 0 ? 0 : panel | index << 8;
  });
  // The log-in panel: chosen from the panel list, the one named now
  // preselected, and kept in the structure file.
  groups_.define(kListsGroup, kLogInPanelFunction, [this](GroupCalls::Args) -> int32_t {
    if (state_.session.read_only) {
      keyboard_.error_signal();
      return 0;
    }
    const DefinitionChange change(passwords_);
    if (!change.allowed()) return 0;
    ObjectStore& structure = storage_.structure_store();
    const int now =
        static_cast<int>(structure.array_get(kLogInElement, kNationalRoot) & 0xFFFF);
    messages_.message(kLogInPanelScreen, WindowSide::kTop);
    const int panel = panel_list_.choose(false, false, now);
    windows_.message_window_close();
    if (panel == 0) return 0;
    structure.array_set(static_cast<uint32_t>(panel), kLogInElement, kNationalRoot);
    storage_.files().flush(kStructureFileNumber);
    return panel;
  });
  const FieldDesignerTools::Context tools{screen_, windows_, keyboard_, messages_,
                                          dialogs_};
  // Arguments: the list window's column, row and width now, the panel's
  // width and height. The new place packed, or 0.
  groups_.define(kListsGroup, kListPlaceFunction, [tools](GroupCalls::Args args) {
    if (args.size() < 5) return 0;
    const std::optional<ListWindowPlace> place =
        FieldDesignerTools(tools).place_list_window(
            {static_cast<int>(args[0]), static_cast<int>(args[1]),
             static_cast<int>(args[2])},
            static_cast<int>(args[3]), static_cast<int>(args[4]));
    return place ? pack_place(*place) : 0;
  });
  // Arguments: the target panel, the start field, the index, then the key
  // field numbers; drawn at the screen's position.
  groups_.define(kListsGroup, kLinkSummaryFunction, [tools](GroupCalls::Args args) {
    if (args.size() < 3) return 0;
    FieldDesignerTools(tools).show_link_summary(
        static_cast<int>(args[0]), static_cast<int>(args[1]), static_cast<int>(args[2]),
        args.subspan(3));
    return 0;
  });
  // Argument: a field of the panel being designed, or else of the
  // current panel. Its information page until a key.
  groups_.define(kListsGroup, kFieldPageFunction, [this](GroupCalls::Args args) {
    const PanelDefinition* panel = panel_designer_.in_design();
    if (panel == nullptr) panel = panels_.current();
    if (args.empty() || panel == nullptr) return 0;
    FieldInformationPage page(
        {screen_, windows_, keyboard_, messages_, groups_, settings_.numbers});
    return page.show(*panel, static_cast<int>(args[0])) ? 1 : 0;
  });
  // Arguments: the panel window's column, row, width and height now. The
  // new ones packed, or 0.
  groups_.define(kPanelsGroup, kPanelWindowFunction, [tools](GroupCalls::Args args) {
    if (args.size() < 4) return 0;
    const std::optional<PanelWindowPlace> place =
        FieldDesignerTools(tools).place_panel_window(
            {static_cast<int>(args[0]), static_cast<int>(args[1]),
             static_cast<int>(args[2]), static_cast<int>(args[3])});
    return place ? pack_place(*place) : 0;
  });
}

}  // namespace zq
