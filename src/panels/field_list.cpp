/*
 * Lets the user pick a field from a list, following links into other panels on the way.
 * choose_field saves the screen area, runs walk and puts the area back. walk keeps a stack of
 * levels, one per panel entered, beside the link fields that led there, so there is always one
 * level more than links and both must grow and shrink together. Each pass redraws the top level
 * and acts on one key, and the links followed become the path of the chosen field.
 */
#include "panels/field_list.h"

#include <algorithm>

#include "console/commands.h"
#include "panels/panel_list.h"
#include "records/field_value.h"
#include "values/picture.h"

namespace zq {

namespace {

constexpr uint8_t kRightArrow = 0x1A;  // code page 437
// The cursor moves as the panel list's.
static_assert(FieldList::kRows == PanelList::kRows);

bool is_movement(uint16_t command) {
  return command == kCmdUp || command == kCmdDown || command == kCmdPageUp ||
         command == kCmdPageDown || command == kCmdHome || command == kCmdEnd;
}

// Counts bytes, which equal screen columns in a single-byte code page.
std::string cut(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

}  // namespace

std::vector<FieldList::Line> FieldList::lines_of(const PanelDefinition& panel,
                                                 const NationalSettings& national) {
  std::vector<Line> out;
  for (const FieldEntry& f : panel.fields()) {
    Line line;
    line.entry = f;
    line.picture = field_picture_text(panel, f);
    // A picture the report cannot use still lists, one column wide: the
    // run names the fault when it meets the code.
    if (const std::optional<Picture> p =
            picture_try_parse(line.picture, national, PictureUse::kReport)) {
      line.width = static_cast<uint8_t>(std::clamp(p->width, 1, 255));
      line.may_total = p->kind == PictureKind::kEditedNumber || p->letter == 'T';
    }
    if (f.has_link()) {
      // If the link cannot be read, link_panel is not set here; draw and enter_link take 0 as no
      // link.
      if (const std::optional<LinkDefinition> link = panel.link(f)) {
        line.link_panel = link->target_panel;
      }
    }
    // The description is a counted text; a count past the property's
    // end reads as what the property holds.
    if (const auto d = panel.property(f, kDescriptionProperty); d && !d->empty()) {
      // The first byte is the count. With a count of 40 in a property of 11 bytes, 10 characters
      // are taken. The check for an empty property keeps size() - 1 from wrapping.
      const size_t n = std::min<size_t>((*d)[0], d->size() - 1);
      line.description.assign(d->begin() + 1, d->begin() + 1 + static_cast<long>(n));
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::optional<ChosenField> FieldList::choose_field(int panel, int message) {
  // What the list covers comes back afterwards (the caller's own windows
  // among it).
  Screen& s = p_.screen;
  // Taken before set_position moves it, and put back last, after the cells are restored.
  const int write_offset = s.write_offset();
  s.set_position(kFirstRow, 0);
  const std::vector<Cell> behind =
      s.save_cells((kTitleRow - kFirstRow + 1) * Screen::kColumns);
  // Opened after the cells are saved and closed before they are restored. Message 0 means no
  // window at all, so both tests must agree.
  if (message != 0) p_.messages.message_keep_cursor(message, WindowSide::kTop);
  std::optional<ChosenField> chosen = walk(panel);
  if (message != 0) p_.windows.message_window_close();
  s.set_position(kFirstRow, 0);
  s.restore_cells(behind);
  s.set_write_offset(write_offset);
  return chosen;
}

std::optional<ChosenField> FieldList::walk(int panel) {
  const std::optional<PanelDefinition> first = p_.panels.definition(panel);
  if (!first) return std::nullopt;
  std::vector<Level> levels = {{panel, lines_of(*first, p_.national)}};
  std::vector<uint8_t> links;  // the link fields followed
  for (;;) {
    // This reference and the line taken from it point into the vectors of the stack. enter_link
    // may move them by adding a level, so neither may be used after that call; the next pass
    // fetches them afresh.
    Level& here = levels.back();
    // enter_link does not refuse an empty panel, so it is found here one pass later and dropped
    // together with its link.
    if (here.lines.empty()) {
      // A panel without fields: back to the one before, or nothing.
      p_.keyboard.error_signal();
      if (levels.size() == 1) return std::nullopt;
      levels.pop_back();
      links.pop_back();
      continue;
    }
    draw(here, links);
    const Key key = p_.keyboard.read_key();
    const Line& line = here.lines[static_cast<size_t>(here.selected)];
    const bool marker = line.entry.kind() == kLinkMarker;
    // Right tries any line, and one without a link only gives the error signal. Enter goes in only
    // on a link marker.
    if ((key.is(kCmdEnter) && marker) || key.is(kCmdRight)) {
      if (!enter_link(levels, links)) p_.keyboard.error_signal();
    } else if (key.is(kCmdEnter) || key.is(kCmdTab)) {
      // Enter on a marker was taken above, so only Tab gets here with one; a marker cannot be
      // chosen as a field.
      if (marker) {
        p_.keyboard.error_signal();
        continue;
      }
      // Following link fields 3 and 7 and then choosing field 12 gives the path kPathStart, 3, 7,
      // 12.
      ChosenField f;
      f.path.push_back(kPathStart);
      f.path.insert(f.path.end(), links.begin(), links.end());
      f.path.push_back(line.entry.number);
      f.width = line.width;
      f.picture = line.picture;
      f.may_total = line.may_total;
      f.link_panel = line.link_panel;
      f.name = line.description;
      return f;
    } else if (key.is(kCmdLeft)) {
      // On the first panel Left does nothing, so the stack never runs empty.
      if (levels.size() > 1) {
        levels.pop_back();
        links.pop_back();
      }
    } else if (key.is(kCmdEscape) || key.is(kCmdHelp) || key.is(kCmdExit)) {
      return std::nullopt;
    } else if (key.is_command && is_movement(key.code)) {
      const PanelList::Cursor c =
          PanelList::move({here.selected, here.first_shown}, key.code,
                          static_cast<int>(here.lines.size()));
      here.selected = c.selected;
      here.first_shown = c.first_shown;
    }
  }
}

bool FieldList::enter_link(std::vector<Level>& levels, std::vector<uint8_t>& links) {
  const Line& line = levels.back().lines[static_cast<size_t>(levels.back().selected)];
  // The limit also ends a walk round panels that link to each other.
  if (line.link_panel == 0 || static_cast<int>(links.size()) >= kMaxLinks) return false;
  const std::optional<PanelDefinition> target = p_.panels.definition(line.link_panel);
  if (!target) return false;
  // The number is read before the next statement, since line points into levels and adding a level
  // may move it.
  links.push_back(line.entry.number);
  levels.push_back({line.link_panel, lines_of(*target, p_.national)});
  return true;
}

void FieldList::draw(const Level& level, const std::vector<uint8_t>& links) {
  Screen& s = p_.screen;
  s.clear_window(0, kFirstRow, Screen::kLastColumn, kTitleRow, s.attributes().normal);
  for (int i = 0; i < kRows; ++i) {
    const size_t at = static_cast<size_t>(level.first_shown + i);
    if (at >= level.lines.size()) break;
    const Line& line = level.lines[at];
    const std::string number = std::to_string(line.entry.number);
    // Right-aligns in three columns: "7" starts two columns further right than "120".
    s.set_position(kFirstRow + i, kNumberColumn + 3 - static_cast<int>(number.size()));
    s.put_text(number);
    s.set_position(kFirstRow + i, kPictureColumn);
    s.put_text(cut(line.picture, kPictureWidth));
    s.set_position(kFirstRow + i, kDescriptionColumn);
    s.put_text(cut(line.description, kDescriptionWidth));
    if (line.link_panel != 0) {
      s.set_position(kFirstRow + i, kLinkColumn);
      s.put_text(std::string(1, static_cast<char>(kRightArrow)) + " P" +
                 std::to_string(line.link_panel));
    }
    if (static_cast<int>(at) == level.selected) {
      // Starts at column 1 and covers two cells fewer than the row, leaving out the first and last
      // columns.
      s.set_position(kFirstRow + i, 1);
      s.set_attributes(s.attributes().input, Screen::kColumns - 2);
    }
  }
  std::string title;
  // After links 3 and 7 the title begins "3 > 7 > ", followed by the current panel's title.
  for (const uint8_t l : links) title += std::to_string(l) + " > ";
  s.set_position(kTitleRow, kNumberColumn);
  s.put_text(cut(title + p_.panels.title(level.panel), Screen::kColumns - 4));
  s.set_position(kFirstRow + level.selected - level.first_shown, kNumberColumn);
  s.show_cursor();
}

}  // namespace zq
