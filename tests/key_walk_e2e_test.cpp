// Every key, in every place the demo database leads to (the panel
// designer among them), through the real program: none may reach a
// function that its group does not have (error 12, "Error number: 12" on
// the error screen), nor any other numbered error.
//
// Each (place, key) is one short run on a fresh copy of the demo: the keys
// that lead to the place, a snapshot that shows the place was reached, the
// key, and a snapshot of what it did (the error screen waits for a key, so
// an error is on that snapshot). A run is a few milliseconds; the places are
// separate tests so that they run side by side.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"

namespace zq {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

struct Place {
  const char* name;
  // From the list of databases; ends where the key is pressed.
  const char* keys;
  // A text the place shows.
  const char* marker;
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

const Place kPlaces[] = {
    {"DatabaseList", "", "Databases"},
    {"UserMenu", "Enter\n", "Type the number of an entry"},
    {"Submenu", "Enter\n4\nEnter\n", "Products, at a code you type"},
    {"PasswordPrompt", "Enter\n9\nEnter\n", "Password:"},
    {"TypedKeyPrompt", "Enter\n4\nEnter\n1\nEnter\n", "Open the panel at the key"},
    {"MenuEditor", "Enter\nM-F8\n", "Menu editor"},
    {"MenuEditorEntryNumber", "Enter\nM-F8\n3\n", "Entry number"},
    {"MenuEditorEntryKind", "Enter\nM-F8\n3\n6\nEnter\n", "Kind:"},
    {"MenuEditorScreenText", "Enter\nM-F8\n1\n", "Type the number of an entry"},
    {"PanelList", "Enter\n5\nEnter\n", "Choose a panel"},
    {"RecordViewing", "Enter\n1\nEnter\n", "Viewing."},
    {"RecordEditing", "Enter\n1\nEnter\nF6\n", "Editing."},
    {"RecordWithLinks", "Enter\n3\nEnter\n", "Viewing."},
    {"ListWindow", "Enter\n1\nEnter\nUp\n", "start of the list"},
    {"LongTextEditor", "Enter\n1\nEnter\nF6\nTab\nTab\nTab\nTab\nTab\nTab\nEnter\n",
     "Editing."},
    {"FieldHelp", "Enter\n1\nEnter\nF3\n", "Help: text field"},
    {"GeneralHelpPage", "Enter\n1\nEnter\nF3\nF3\n", "keys that work everywhere"},
    {"ReportList", "Enter\n1\nEnter\nS-F7\n", "Choose a report"},
    {"ReportOptions", "Enter\n1\nEnter\nS-F7\nEnter\n", "Destination:"},
    {"ReportOnScreen", "Enter\n4\nEnter\n2\nEnter\n", "Baker & Sons"},
    {"Utilities", "Enter\n1\nEnter\nS-F6\n", "rebuild indexes"},
    {"PanelDesigner", "Enter\n1\nEnter\nM-F8\n", "\u00b7"},
    {"PanelDesignerOnAMarker", "Enter\n1\nEnter\nM-F8\nDown\nDown\nEnd\nLeft\n",
     "\u00b7"},
    {"PanelOptions", "Enter\n1\nEnter\nM-F8\nM-F8\n", "Panel options"},
    // A new panel: no records, so every choice is open.
    {"NewPanelOptions", "Enter\n5\nEnter\nR\nNEW.DAT\nEnter\nEnter\nM-F8\n",
     "Panel options"},
};

// The keys a keyboard gives, by the names of the key files.
std::vector<std::string> every_key() {
  std::vector<std::string> keys;
  for (int f = 1; f <= 12; ++f) {
    for (const char* shift : {"", "S-", "C-", "M-"}) {
      keys.push_back(shift + std::string("F") + std::to_string(f));
    }
  }
  for (const char* k :
       {"Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "IC", "DC"}) {
    keys.push_back(k);
    keys.push_back(std::string("C-") + k);
  }
  for (const char* k : {"Enter", "Tab", "BTab", "Escape", "BSpace", "M-Enter",
                        "M-BSpace", "a", "Z", "+", "-", "*", "."}) {
    keys.push_back(k);
  }
  // Every digit: the menus take their choices by digit.
  for (char c = '0'; c <= '9'; ++c) keys.push_back(std::string(1, c));
  for (char c = 'a'; c <= 'z'; ++c) {
    keys.push_back(std::string("C-") + c);
    keys.push_back(std::string("M-") + c);
  }
  for (char c = '0'; c <= '9'; ++c) keys.push_back(std::string("M-") + c);
  return keys;
}

class KeyWalk : public ::testing::TestWithParam<Place> {
 protected:
  // The demo with its menus, built once; every run works on a copy.
  static void SetUpTestSuite() {
    demo_ = std::make_unique<testing::TempDir>();
    created_ =
        testing::create_database(demo_->path(), "SHOP.STR",
                                 testing::demo_schema() + "\n" + testing::demo_menus());
  }
  static void TearDownTestSuite() { demo_.reset(); }

  ProgramRun run(const std::string& keys) const {
    testing::TempDir dir;
    fs::copy(demo_->path(), dir.path(), fs::copy_options::recursive);
    // No printer or modem of the machine is ever reached.
    std::map<std::string, std::string> env;
    for (const char* port : {"ZQ_LPT1", "ZQ_LPT2", "ZQ_LPT3", "ZQ_LPT4"}) {
      env[port] = dir.file(std::string(port) + ".PRN");
    }
    for (const char* port : {"ZQ_COM1", "ZQ_COM2", "ZQ_COM3", "ZQ_COM4"}) {
      env[port] = dir.file("no-such-port");
    }
    return testing::run_program(testing::built_program("zq26yu"), {"/D=" + dir.path()},
                                keys, dir.path(), env, 20);
  }

  static inline std::unique_ptr<testing::TempDir> demo_;
  static inline std::string created_;
};

TEST_P(KeyWalk, NoKeyReachesAMissingFunctionOrAnyNumberedError) {
  ASSERT_EQ(created_, "");
  const Place& place = GetParam();
  std::vector<std::string> faults;
  for (const std::string& key : every_key()) {
    const ProgramRun r = run(std::string(place.keys) + "<dump>\n" + key + "\n<dump>\n");
    if (r.timed_out) {
      faults.push_back(key + ": the program did not end");
      continue;
    }
    if (r.screens.size() < 2 || !r.shows(0, place.marker)) {
      faults.push_back(key + ": the place was not reached" + r.standard_error);
      continue;
    }
    for (size_t n = 1; n < r.screens.size(); ++n) {
      if (r.shows(n, "Error number:")) {
        std::string shown;
        for (const std::string& row : r.screens[n]) {
          if (!row.empty()) shown += "\n  " + row;
        }
        faults.push_back(key + ":" + shown);
        break;
      }
    }
  }
  for (const std::string& f : faults) ADD_FAILURE() << place.name << ", " << f;
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, KeyWalk, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zq
