// The shared list models and list boxes: the file list's letter jump and filter over
// the application's list (files' slot list, read at every use), the visible rows,
// the transparent list box and the double click in a real GUI, and the room list's
// columns, fonts and row bounds over a filled server list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/sdl_app.h"
#include "cosmetics/belts.h"
#include "customs/customs_files.h"
#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/list_models.h"
#include "gui/truetypefont.h"
#include "gui_draw_env.h"
#include "net/account.h"
#include "net/server_list.h"
#include "sim/global_objects.h"
#include "support/hook_tables.h"
#include "support/slot_lists.h"

namespace {

// ---- the application's file lists ----

class FileListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SlotLists::fill(SLOT_MOD_LIST, {"alpha", "bravo", "beta", "charlie", "brisk"});
    SlotLists::fill(SLOT_REPLAY_LIST, {"zulu.rpl"});
  }

  static std::vector<std::string> shown(FileListModel &model) {
    std::vector<std::string> out;
    for (int i = 0; i < model.getNumberOfElements(); i++) out.push_back(model.getElementAt(i));
    return out;
  }

  SlotLists slot_lists_;
  FileListModel model_{SLOT_MOD_LIST};
};

TEST_F(FileListModelTest, LetterJumpReachesTheLastNameAndWrapsOnlyFromRowOne) {
  struct Case {
    int c;
    int row;
    int expected;
  };
  const Case cases[] = {
      {'b', 0, 1},   // bravo
      {'b', 1, 2},   // beta
      {'b', 2, 4},   // brisk, the last name
      {'b', 4, 1},   // nothing after the last: wraps to bravo
      {'b', -1, 1},  // no selection: from row 0
      {'a', -1, 0},
      {'a', 0, -1},  // nothing later and row 0: no wrap
      {'a', 1, 0},   // row 1 wraps
      {'c', 3, 3},   // only itself begins with c: the wrap comes back to it
      {'B', 0, -1},  // case-sensitive
      {'z', 2, -1},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(model_.letterJump(k.c, k.row), k.expected) << static_cast<char>(k.c) << " from " << k.row;
  }
  // Only its own slot's names: "zulu.rpl" is the replay list's.
  EXPECT_EQ(model_.letterJump('z', -1), -1);

  // The jump searches the whole list, not the filtered names.
  model_.setFilter("br");
  EXPECT_EQ(model_.letterJump('c', 0), 3);
}

TEST_F(FileListModelTest, FilterKeepsCaseInsensitivePrefixesAndFallsBackToTheWholeList) {
  const std::vector<std::string> all = {"alpha", "bravo", "beta", "charlie", "brisk"};
  struct Case {
    const char *filter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Br", {"bravo", "brisk"}},
      {"BR", {"bravo", "brisk"}},
      {"b", {"bravo", "beta", "brisk"}},
      {"charlie", {"charlie"}},
      {"charlies", all},  // longer than the name: no match
      {"zz", all},        // no match: the whole list
      {"", all},
  };
  for (const Case &k : cases) {
    model_.setFilter(k.filter);
    EXPECT_EQ(shown(model_), k.expected) << "filter '" << k.filter << "'";
  }

  // The filter keeps 256 bytes of a longer text.
  model_.setFilter(std::string(300, 'a'));
  EXPECT_EQ(strlen(model_.filterText()), 256u);
  EXPECT_EQ(shown(model_), all);
}

TEST_F(FileListModelTest, TheListIsReadAtEveryUse) {
  model_.setFilter("b");
  ASSERT_EQ(model_.getNumberOfElements(), 3);
  // A rescan leaves fewer names: the stale filtered rows read as empty texts, never
  // past the list.
  SlotLists::fill(SLOT_MOD_LIST, {"alpha"});
  EXPECT_EQ(model_.getElementAt(2), "");
  EXPECT_EQ(model_.getElementAt(99), "");
  model_.setFilter("");
  EXPECT_EQ(shown(model_), std::vector<std::string>{"alpha"});
  EXPECT_EQ(model_.getElementAt(-1), "");
  SlotLists::fill(SLOT_MOD_LIST, {});
  EXPECT_EQ(model_.getNumberOfElements(), 0);
  EXPECT_EQ(model_.letterJump('a', -1), -1);
  // A slot that holds no file list reads as an empty one.
  FileListModel none(SLOT_HAIR);
  EXPECT_EQ(none.getNumberOfElements(), 0);
  EXPECT_EQ(none.getElementAt(0), "");
  EXPECT_EQ(none.letterJump('a', -1), -1);
}

TEST_F(FileListModelTest, FilteredRowsGrowByTwenty) {
  struct Case {
    int matching;
    int capacity;
  };
  for (const Case k : {Case{20, 20}, Case{21, 40}, Case{41, 60}}) {
    FileListModel model(SLOT_REPLAY_LIST);
    EXPECT_EQ(model.capacity(), 20);
    std::vector<std::string> names;
    for (int i = 0; i < k.matching; i++) names.push_back(numbered("kelm", i) + ".rpl");
    names.push_back("ziz.rpl");
    SlotLists::fill(SLOT_REPLAY_LIST, names);
    model.setFilter("KELM");
    EXPECT_EQ(model.filteredCount(), k.matching);
    EXPECT_EQ(model.capacity(), k.capacity);
    EXPECT_EQ(model.getElementAt(k.matching - 1), names[k.matching - 1]);
  }
}

TEST(VisibleRows, FirstRowAndCountFollowTheScrollAndTheClip) {
  struct Case {
    int y, clip, row_height, elements, extra;
    VisibleRows expected;
  };
  const Case cases[] = {
      {0, 150, 15, 100, 1, {0, 11}},
      {-45, 150, 15, 100, 1, {3, 11}},  // scrolled by three rows
      {-50, 150, 15, 100, 2, {3, 12}},
      {0, 150, 15, 4, 1, {0, 4}},       // fewer elements than rows
      {20, 150, 15, 100, 1, {0, 11}},   // a box lower in its parent starts at 0
      {0, 150, 0, 100, 1, {0, 0}},      // no font height: nothing
  };
  for (const Case &k : cases) {
    const VisibleRows r = visible_rows(k.y, k.clip, k.row_height, k.elements, k.extra);
    EXPECT_EQ(r.first, k.expected.first) << k.y;
    EXPECT_EQ(r.count, k.expected.count) << k.y;
  }
}

// ---- drawing and clicking ----

class StringsModel : public gcn::ListModel {
 public:
  explicit StringsModel(std::vector<std::string> rows) : rows_(std::move(rows)) {}
  int getNumberOfElements() override { return static_cast<int>(rows_.size()); }
  std::string getElementAt(int i) override {
    return i >= 0 && i < static_cast<int>(rows_.size()) ? rows_[i] : "";
  }

 private:
  std::vector<std::string> rows_;
};

// Records every text the widgets draw, with the font it was drawn in.
struct DrawnText {
  std::string text;
  int x;
  int y;
  gcn::Font *font;
};

class RecordingGraphics : public gcn::OpenGLGraphics {
 public:
  RecordingGraphics(int w, int h) : gcn::OpenGLGraphics(w, h) {}
  void drawText(const std::string &text, int x, int y, Alignment alignment) override {
    log.push_back({text, x, y, mFont});
    gcn::OpenGLGraphics::drawText(text, x, y, alignment);
  }
  std::vector<DrawnText> log;
};

class ListBoxDrawTest : public GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    recording_ = std::make_unique<RecordingGraphics>(kWidth, kHeight);
    gui_->setGraphics(recording_.get());
    font_.setColor(gcn::Color(255, 255, 255, 255));
  }
  void TearDown() override {
    gui_.reset();
    recording_.reset();
    GuiDrawTest::TearDown();
  }
  void draw_frame() {
    recording_->log.clear();
    frame();
  }
  // Pixels of the rectangle that are not black.
  static int lit_pixels(const std::vector<unsigned char> &frame, int x0, int y0, int w, int h) {
    int lit = 0;
    for (int y = y0; y < y0 + h; y++) {
      for (int x = x0; x < x0 + w; x++) {
        const unsigned char *p = pixel(frame, x, y);
        if (p[0] > 20 || p[1] > 20 || p[2] > 20) lit++;
      }
    }
    return lit;
  }

  std::unique_ptr<RecordingGraphics> recording_;
  TrueTypeFont font_{FONT_SMALL};
};

TEST_F(ListBoxDrawTest, ListBoxPaintsNoBackgroundAndFillsOnlyTheSelectedRow) {
  KMListBox box;
  box.setFont(&font_);
  box.setBackgroundColor(gcn::Color(255, 255, 255, 255));
  box.setSelectionColor(gcn::Color(0, 0, 255, 255));
  box.setSize(300, 200);
  top_->add(&box, 100, 100);

  // No model: nothing at all.
  draw_frame();
  EXPECT_EQ(lit_pixels(read_frame(), 100, 100, 300, 200), 0);
  EXPECT_TRUE(recording_->log.empty());

  StringsModel model({"kelm", "ziz", "kelmko", "divir"});
  box.setListModel(&model);
  box.setSelected(2);
  draw_frame();
  const int row = static_cast<int>(box.getRowHeight());
  std::vector<std::string> texts;
  for (const DrawnText &d : recording_->log) texts.push_back(d.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"kelm", "ziz", "kelmko", "divir"}));
  EXPECT_EQ(recording_->log[3].x, 1);
  EXPECT_EQ(recording_->log[3].y, 3 * row);
  const std::vector<unsigned char> pixels = read_frame();
  // The selected row is blue from edge to edge; below the rows nothing is painted.
  const unsigned char *selected = pixel(pixels, 100 + 299, 100 + 2 * row + row / 2);
  EXPECT_GT(selected[2], 200);
  EXPECT_LT(selected[0], 20);
  EXPECT_EQ(lit_pixels(pixels, 100, 100 + 4 * row + 2, 300, 200 - 4 * row - 2), 0);
  top_->remove(&box);
}

TEST_F(ListBoxDrawTest, ScrolledListStartsAtTheFirstVisibleRow) {
  std::vector<std::string> rows;
  for (int i = 0; i < 40; i++) rows.push_back(numbered("kelm", i));
  StringsModel model(rows);
  KMListBox box(&model);
  box.setFont(&font_);
  KMScrollArea area(&box);
  area.setSize(300, 150);
  top_->add(&area, 100, 100);
  const int row = static_cast<int>(box.getRowHeight());
  box.setWidth(280);
  area.setVerticalScrollAmount(3 * row);
  draw_frame();
  ASSERT_FALSE(recording_->log.empty());
  EXPECT_EQ(recording_->log.front().text, "kelm3");
  EXPECT_LE(static_cast<int>(recording_->log.size()), 150 / row + 1);
  top_->remove(&area);
}

TEST_F(ListBoxDrawTest, ScrollAreaPaintsFlatButtonsAndTheMarkerButNoVerticalTrack) {
  std::vector<std::string> rows;
  for (int i = 0; i < 60; i++) rows.push_back(numbered("ziz", i));
  StringsModel model(rows);
  KMListBox box(&model);
  box.setFont(&font_);
  box.setWidth(150);
  KMScrollArea area(&box);
  area.setHorizontalScrollPolicy(gcn::ScrollArea::SHOW_NEVER);
  area.setSize(200, 150);
  area.setBackgroundColor(gcn::Color(0, 0, 0, 0));
  area.setBaseColor(gcn::Color(0, 0, 255, 255));
  area.setMarkerColor(gcn::Color(255, 0, 0, 255));
  top_->add(&area, 100, 100);
  constexpr int kBar = 12;
  const int bar_x = 100 + 200 - kBar;

  struct Probe {
    const char *what;
    int x, y;
    int r, g, b;
  };
  auto check = [&](const std::vector<Probe> &probes) {
    const std::vector<unsigned char> pixels = read_frame();
    for (const Probe &p : probes) {
      const unsigned char *px = pixel(pixels, p.x, p.y);
      EXPECT_EQ(px[0], p.r) << p.what;
      EXPECT_EQ(px[1], p.g) << p.what;
      EXPECT_EQ(px[2], p.b) << p.what;
    }
  };
  draw_frame();
  // The marker sits at the top of the track; below it the track shows what lies
  // behind (the black frame); the buttons are flat faces in the base colour.
  check({
      {"up button", bar_x + 1, 101, 0, 0, 255},
      {"marker", bar_x + 6, 100 + kBar + 5, 255, 0, 0},
      {"track", bar_x + 6, 100 + 150 - kBar - 4, 0, 0, 0},
      {"down button", bar_x + 1, 100 + 150 - 2, 0, 0, 255},
  });
  // Held down, the up button's face is 0x30 darker.
  input_.pushMouseButtonPressed(bar_x + 6, 100 + 6, gcn::MouseInput::LEFT);
  draw_frame();
  check({{"pressed up button", bar_x + 1, 101, 0, 0, 255 - 0x30}});
  input_.pushMouseButtonReleased(bar_x + 6, 100 + 6, gcn::MouseInput::LEFT);
  draw_frame();
  check({{"released up button", bar_x + 1, 101, 0, 0, 255}});
  top_->remove(&area);
}

// Checks the box's flag from a listener added after the box's own.
class FlagProbe : public gcn::ActionListener {
 public:
  explicit FlagProbe(KMClickListBox *box) : box_(box) {}
  void action(const gcn::ActionEvent &) override { seen.push_back(box_->isDoubleClicked()); }
  std::vector<bool> seen;

 private:
  KMClickListBox *box_;
};

TEST_F(ListBoxDrawTest, DoubleClickNeedsOneRowWithin400MillisecondsOfTheFrameClock) {
  StringsModel model({"kelm", "ziz", "kelmko", "divir"});
  KMClickListBox box(&model);
  box.setFont(&font_);
  box.setSize(300, 200);
  top_->add(&box, 100, 100);
  FlagProbe probe(&box);
  box.addActionListener(&probe);
  const int row = static_cast<int>(box.getRowHeight());

  struct Click {
    int ms;
    int row;
    bool double_click;
  };
  const std::vector<std::vector<Click>> sequences = {
      {{1000, 0, false}, {1399, 0, true}, {1399, 0, true}},  // a third within the window too
      {{5000, 1, false}, {5400, 1, false}, {5799, 1, true}},  // 400 is too late: a new window
      {{9000, 2, false}, {9100, 3, false}, {9200, 2, false}},  // another row between clears
  };
  for (const std::vector<Click> &clicks : sequences) {
    for (const Click &c : clicks) {
      update_frame_timer_at(c.ms);
      input_.pushMouseButtonPressed(150, 100 + c.row * row + row / 2, gcn::MouseInput::LEFT);
      input_.pushMouseButtonReleased(150, 100 + c.row * row + row / 2, gcn::MouseInput::LEFT);
      probe.seen.clear();
      draw_frame();
      EXPECT_EQ(box.getSelected(), c.row);
      EXPECT_EQ(box.isDoubleClicked(), c.double_click) << c.ms;
      EXPECT_EQ(probe.seen, std::vector<bool>{c.double_click}) << c.ms;
    }
  }
  box.removeActionListener(&probe);
  top_->remove(&box);
}

// ---- the room list ----

class FixedOrderModel : public RoomOrderModel {
 public:
  explicit FixedOrderModel(int elements) : order_(SERVER_LIST_MAX), elements_(elements) {
    for (int i = 0; i < SERVER_LIST_MAX; i++) order_[i] = i;
  }
  int getNumberOfElements() override { return elements_; }
  std::string getElementAt(int) override { return ""; }
  const int *orderCopy() const override { return order_.data(); }
  // Exactly SERVER_LIST_MAX ints on the heap: a read past them is a sanitizer report.
  std::vector<int> order_;
  int elements_;
};


ServerListRecord room(int slot, const char *description, const char *name, int min, int max) {
  ServerListRecord r{};
  r.slot = slot;
  r.has_server_line = 1;
  snprintf(r.description, sizeof r.description, "%s", description);
  snprintf(r.room_name, sizeof r.room_name, "%s", name);
  snprintf(r.rules.mod, sizeof r.rules.mod, "%s", "kelmorad_classic_long_name.kmm");
  r.players = 3;
  r.max_players = 12;
  r.min_belt = min;
  r.max_belt = max;
  return r;
}

class RoomListTest : public ListBoxDrawTest {
 protected:
  void SetUp() override {
    ListBoxDrawTest::SetUp();
    set_login_user("Divir");  // the user folder is the lower-case name
    saved_browser_ = global_objects[SLOT_SERVER_BROWSER];
    browser_ = std::make_unique<ServerBrowser>();
    global_objects[SLOT_SERVER_BROWSER] = browser_.get();
    const ServerListRecord rooms[3] = {
        room(0, "A room for kelm and ziz that talks on and on", "kelmroom", 0, 0),
        room(1, "belts", "zizroom_with_a_long_name", 0, 200),
        room(2, "shut", "kelmko", 50, 150),
    };
    // Opening an entry publishes the one before: all three first, then the records.
    for (int i = 0; i < 3; i++) browser_->next_entry();
    for (const ServerListRecord &r : rooms) browser_->entry(r.slot)->publish(r);
    browser_->reset_order(3);
  }
  void TearDown() override {
    global_objects[SLOT_SERVER_BROWSER] = saved_browser_;
    browser_.reset();
    kept_.restore();
    set_login_user("");
    ListBoxDrawTest::TearDown();
  }
  void write_own_qi(int qi) {
    auto rec = std::make_unique<CustomsRecord>();  // value-initialised: zeros
    rec->BELT = qi;
    ASSERT_EQ(save_customs("custom/divir/item.dat", rec.get()), 0);
  }
  // The texts drawn for one row, in drawing order, with whether they were dimmed.
  std::vector<std::string> row_texts(int y, bool *dimmed) {
    std::vector<std::string> out;
    *dimmed = false;
    for (const DrawnText &d : recording_->log) {
      if (d.y != y) continue;
      out.push_back(d.text);
      auto *font = dynamic_cast<TrueTypeFont *>(d.font);
      if (font && font->getColor().a == 160) *dimmed = true;
    }
    return out;
  }

  HookTables kept_;
  void *saved_browser_ = nullptr;
  std::unique_ptr<ServerBrowser> browser_;
};

TEST_F(RoomListTest, RowsShowSevenColumnsAndDimRoomsThatShutThePlayerOut) {
  write_own_qi(200);
  KMMultiListBox box;
  box.setFont(&font_);
  FixedOrderModel order(3);
  box.setModel(&order);
  EXPECT_EQ(box.ownValue(), 200);
  EXPECT_EQ(box.getSelected(), -1);
  box.setSize(900, 300);
  top_->add(&box, 10, 10);
  draw_frame();
  const int row = static_cast<int>(box.getRowHeight());

  bool dimmed = true;
  EXPECT_EQ(row_texts(0, &dimmed),
            (std::vector<std::string>{"#1", "A room for kelm and ziz t", "kelmroom",
                                      "kelmorad_classic", " 3/12", "All", "All"}));
  EXPECT_FALSE(dimmed);
  // min 0 and max 200: the belt of qi 0 (not "All") and of qi 200; max equal to the
  // own value shuts the player out.
  const std::string belt0(belt_name_for_qi(0), 0, 7);
  const std::string belt200(belt_name_for_qi(200), 0, 7);
  EXPECT_EQ(row_texts(row, &dimmed),
            (std::vector<std::string>{"#2", "belts", "zizroom_with_a_l", "kelmorad_classic_l", " 3/12",
                                      belt0, belt200}));
  EXPECT_TRUE(dimmed);
  // 50 to 150 with qi 200: above the room's maximum.
  EXPECT_EQ(row_texts(2 * row, &dimmed).size(), 7u);
  EXPECT_TRUE(dimmed);
  top_->remove(&box);
}

// Texts longer than their column (a description of wide letters, one of two-byte
// characters, the long mod name) are cut, before a character, where they would run
// into the next column: no text reaches the one beside it, and none is cut shorter
// than it must be. The cells the box reports are what it draws.
TEST_F(RoomListTest, LongTextsAreCutToTheirColumns) {
  const std::string wide(30, 'W');
  std::string accents;
  for (int i = 0; i < 15; i++) accents += "\xc3\xa9";  // U+00E9, 30 bytes
  browser_->entry(0)->publish(room(0, wide.c_str(), "MMMMMMMMMMMMMMMM", 0, 0));
  browser_->entry(2)->publish(room(2, accents.c_str(), "WWWWWWWWWWWWWWWW", 0, 0));
  KMMultiListBox box;
  box.setFont(&font_);
  FixedOrderModel order(3);
  box.setModel(&order);
  box.setSize(900, 300);
  top_->add(&box, 10, 10);
  draw_frame();
  const int row_height = static_cast<int>(box.getRowHeight());
  const std::string full[3][3] = {{wide, "MMMMMMMMMMMMMMMM", "kelmorad_classic_l"},
                                  {"belts", "zizroom_with_a_l", "kelmorad_classic_l"},
                                  {accents, "WWWWWWWWWWWWWWWW", "kelmorad_classic_l"}};
  for (int row = 0; row < 3; row++) {
    SCOPED_TRACE(row);
    std::vector<DrawnText> drawn;
    for (const DrawnText &d : recording_->log) {
      if (d.y == row * row_height) drawn.push_back(d);
    }
    ASSERT_EQ(drawn.size(), static_cast<size_t>(ROOM_LIST_COLUMNS));
    RoomRowCells cells;
    ASSERT_TRUE(box.rowCells(row, &cells));
    for (int c = 0; c < ROOM_LIST_COLUMNS; c++) {
      EXPECT_EQ(cells[c].text, drawn[c].text) << c;
      EXPECT_EQ(cells[c].x, drawn[c].x) << c;
      const int end = drawn[c].x + drawn[c].font->getWidth(drawn[c].text);
      if (c + 1 < ROOM_LIST_COLUMNS) EXPECT_LT(end, drawn[c + 1].x) << drawn[c].text << " runs into the next column";
      EXPECT_LE(end, drawn[c].x + cells[c].width) << c;
    }
    if (row != 1) EXPECT_LT(drawn[1].text.size(), full[row][0].size()) << "the long description is cut";
    for (int c = 1; c <= 3; c++) {
      const std::string &text = drawn[c].text;
      const std::string &whole = full[row][c - 1];
      ASSERT_EQ(whole.compare(0, text.size(), text), 0) << text << " is the start of " << whole;
      if (text.size() == whole.size()) continue;
      // Cut at a character, and one more would not have fitted.
      const size_t next = (static_cast<unsigned char>(whole[text.size()]) & 0x80) ? 2 : 1;
      EXPECT_NE(static_cast<unsigned char>(whole[text.size()]) & 0xC0, 0x80) << "cut inside a character";
      EXPECT_GT(drawn[c].font->getWidth(whole.substr(0, text.size() + next)), cells[c].width) << text;
    }
  }
  top_->remove(&box);
}

TEST_F(RoomListTest, OwnValueIsZeroForAnUnreadableFileOrAFolderNameThatIsNoPath) {
  KMMultiListBox box;
  FixedOrderModel order(3);
  box.setModel(&order);
  EXPECT_EQ(box.ownValue(), 0);  // no item.dat yet
  write_own_qi(300);
  box.setModel(&order);
  EXPECT_EQ(box.ownValue(), 300);
  for (const char *login : {"../custom/divir", ""}) {
    set_login_user(login);
    box.setModel(&order);
    EXPECT_EQ(box.ownValue(), 0);
  }
}

TEST_F(RoomListTest, PlayersOfTheSelectedRoomStopAtSixteenAndAtTheFirstEmptyName) {
  ServerListRecord crowded = room(1, "full", "zizroom", 0, 0);
  for (int i = 0; i < 17; i++) snprintf(crowded.clients[i], SERVER_CLIENT_NAME_SIZE, "kelm%i", i);
  browser_->entry(1)->publish(crowded);
  ServerListRecord pair = room(2, "pair", "kelmko", 0, 0);
  snprintf(pair.clients[0], SERVER_CLIENT_NAME_SIZE, "ziz");
  snprintf(pair.clients[1], SERVER_CLIENT_NAME_SIZE, "divir");
  snprintf(pair.clients[3], SERVER_CLIENT_NAME_SIZE, "hidden");
  browser_->entry(2)->publish(pair);

  KMMultiListBox box;
  FixedOrderModel order(3);
  box.setModel(&order);
  ServerListModel players(&box, &order);
  EXPECT_EQ(players.getNumberOfElements(), 0);  // no selection
  EXPECT_EQ(players.getElementAt(0), "");
  box.setSelected(1);
  EXPECT_EQ(players.getNumberOfElements(), 16);
  EXPECT_EQ(players.getElementAt(15), "kelm15");
  EXPECT_EQ(players.getElementAt(32), "");
  box.setSelected(2);
  EXPECT_EQ(players.getNumberOfElements(), 2);
  EXPECT_EQ(players.getElementAt(1), "divir");
  box.setSelected(0);
  EXPECT_EQ(players.getNumberOfElements(), 0);  // a room without players
}

TEST_F(RoomListTest, AFullOrderIsReadOnlyBelowTheVisibleCount) {
  // Every slot visible and the order copy full, with no end mark: the row equal to
  // the count maps to nothing, in the list, the player model and the drawing.
  browser_->reset_order(SERVER_LIST_MAX);
  FixedOrderModel order(SERVER_LIST_MAX + 1);
  auto record = std::make_unique<ServerListRecord>();
  EXPECT_TRUE(room_record_for_row(&order, SERVER_LIST_MAX - 1, record.get()));
  EXPECT_FALSE(room_record_for_row(&order, SERVER_LIST_MAX, record.get()));
  EXPECT_FALSE(room_record_for_row(&order, -1, record.get()));

  KMMultiListBox box;
  box.setFont(&font_);
  box.setModel(&order);
  box.setSize(900, 20000);
  box.setSelected(SERVER_LIST_MAX);
  ASSERT_EQ(box.getSelected(), SERVER_LIST_MAX);
  ServerListModel players(&box, &order);
  EXPECT_EQ(players.getNumberOfElements(), 0);
  EXPECT_EQ(players.getElementAt(0), "");
  KMScrollArea area(&box);
  area.setSize(900, 400);
  top_->add(&area, 0, 0);
  area.setVerticalScrollAmount(area.getVerticalMaxScroll());
  draw_frame();
  for (const DrawnText &d : recording_->log) EXPECT_NE(d.text, "#257");
  top_->remove(&area);
}

// The rows' texts come from textures: the same pixels as the glyphs drawn straight
// (a dimmed row's alpha included, over the selection band), drawn again only for a
// row whose texts changed.
TEST_F(RoomListTest, RowTexturesLookLikeTheTextDrawnStraightAndRedrawOnlyAChangedRow) {
  write_own_qi(200);  // the second row is dimmed
  KMMultiListBox box;
  box.setFont(&font_);
  FixedOrderModel order(3);
  box.setModel(&order);
  box.setSize(900, 300);
  top_->add(&box, 10, 10);
  box.setSelected(1);
  const int row = static_cast<int>(box.getRowHeight());
  box.rowCache().set_direct(true);
  draw_frame();
  const std::vector<unsigned char> direct = read_frame();
  EXPECT_EQ(box.rowCache().textures_drawn(), 0);
  box.rowCache().set_direct(false);
  draw_frame();
  EXPECT_EQ(box.rowCache().textures_drawn(), 3);
  draw_frame();
  EXPECT_EQ(box.rowCache().textures_drawn(), 3) << "nothing changed: every row from its texture";
  EXPECT_TRUE(recording_->log.empty());
  const std::vector<unsigned char> cached = read_frame();

  ASSERT_GT(lit_pixels(direct, 10, 10, 900, 3 * row), 200) << "the rows show text";
  int worst = 0;
  for (int y = 10; y < 10 + 3 * row; y++) {
    for (int x = 10; x < 910; x++) {
      for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(pixel(direct, x, y)[c] - pixel(cached, x, y)[c]));
    }
  }
  EXPECT_LE(worst, 2) << "only rounding apart";

  browser_->entry(1)->publish(room(1, "new words", "zizroom_with_a_long_name", 0, 200));
  draw_frame();
  EXPECT_EQ(box.rowCache().textures_drawn(), 4) << "the changed row alone";
  bool dimmed = false;
  EXPECT_EQ(row_texts(row, &dimmed),
            (std::vector<std::string>{"#2", "new words", "zizroom_with_a_l", "kelmorad_classic_l", " 3/12",
                                      std::string(belt_name_for_qi(0), 0, 7),
                                      std::string(belt_name_for_qi(200), 0, 7)}));
  EXPECT_TRUE(dimmed);
  top_->remove(&box);
}

// Scrolling through 256 rooms keeps textures only for the rows about the view.
TEST_F(RoomListTest, OnlyRowsNearTheViewKeepATexture) {
  for (int i = 3; i < SERVER_LIST_MAX; i++) browser_->next_entry();
  for (int i = 3; i < SERVER_LIST_MAX; i++) browser_->entry(i)->publish(room(i, "kelm", "zizroom", 0, 0));
  browser_->reset_order(SERVER_LIST_MAX);
  FixedOrderModel order(SERVER_LIST_MAX);
  KMMultiListBox box;
  box.setFont(&font_);
  box.setModel(&order);
  const int row = static_cast<int>(box.getRowHeight());
  box.setSize(900, SERVER_LIST_MAX * row);
  KMScrollArea area(&box);
  area.setSize(900, 10 * row);
  top_->add(&area, 0, 0);
  const int shown = 10 + 2;  // the clip in rows and the two rows the list adds
  for (int scroll : {0, 40 * row, area.getVerticalMaxScroll(), 0}) {
    area.setVerticalScrollAmount(scroll);
    draw_frame();
    EXPECT_LE(box.rowCache().cached_rows(), 3 * shown) << scroll;
  }
  EXPECT_GE(box.rowCache().textures_drawn(), 3 * shown) << "rows brought into view are drawn";
  top_->remove(&area);
}

TEST(RoomLimits, DimmingTable) {
  struct Case {
    int min, max, own;
    bool dimmed;
  };
  const Case cases[] = {
      {0, 0, 0, false},     {0, 0, 5000, false}, {0, 200, 199, false}, {0, 200, 200, true},
      {50, 0, 49, true},    {50, 0, 50, false},  {50, 150, 100, false}, {-1, 0, 100, true},
      {0, -5, 100, true},   {-3, -3, 0, true},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(KMMultiListBox::isDimmed(k.min, k.max, k.own), k.dimmed) << k.min << " " << k.max << " " << k.own;
  }
}

}  // namespace
