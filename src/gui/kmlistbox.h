// The game's list boxes: KMListBox, a transparent list box; KMClickListBox, one that
// recognises double clicks; KMMultiListBox, the room browser's list of rooms in
// seven columns. The player list, the buddy list and the command list derive from
// KMClickListBox. Main thread only, inside the widget library's draw and event
// passes.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/listmodel.hpp>
#include <guichan/widgets/listbox.hpp>

#include <array>
#include <memory>
#include <string>

#include "gui/row_texture_cache.h"

class TrueTypeFont;
struct ServerListRecord;

constexpr int DOUBLE_CLICK_MS = 400;

// The rows the box draws from a clip area: the first visible row (-y / row height
// while the box is scrolled up, else 0) and how many may show (the clip height in
// rows plus `extra`, at most the element count).
struct VisibleRows {
  int first;
  int count;
};
VisibleRows visible_rows(int box_y, int clip_height, int row_height, int elements, int extra);

// A list box that paints no background: only the selected row's fill and the texts,
// so it shows whatever lies behind it.
class KMListBox : public gcn::ListBox {
 public:
  KMListBox() = default;
  explicit KMListBox(gcn::ListModel *model) : gcn::ListBox(model) {}

  // Nothing without a model. Rows from the first visible one, at most the clip
  // height in rows plus one; the selected row filled with the selection colour;
  // each text at x 1, centred in its row when the font is lower than the row.
  void draw(gcn::Graphics *graphics) override;

 protected:
  // The y of a row's text: centred when the font is lower than the row.
  int text_y(int row_y) const;
  // The selected row's band in the selection colour; the text colour again after.
  void draw_selection_band(gcn::Graphics *graphics, int y, int row_height);
};

// A list box that tells a double click: two actions on one row within 400 ms of the
// frame clock (GameState::last_clock, taken once a displayed frame). It is its own
// first action listener, so the flag is set before the windows that listen to the
// box see the same action.
class KMClickListBox : public KMListBox, public gcn::ActionListener {
 public:
  KMClickListBox();
  explicit KMClickListBox(gcn::ListModel *model);
  ~KMClickListBox() override;

  void action(const gcn::ActionEvent &event) override;
  bool isDoubleClicked() const { return double_clicked_; }

 private:
  int last_row_ = -1;
  int deadline_ = 0;
  bool double_clicked_ = false;
};

// The room browser's order model: a list model whose visible order copy maps rows
// to room slots of the server list (SERVER_LIST_MAX ints in display order, a
// negative entry after the last). The copy is refreshed by getNumberOfElements.
class RoomOrderModel : public gcn::ListModel {
 public:
  virtual const int *orderCopy() const = 0;
};

// The record of the room a row of the order copy shows, through the server list's
// snapshot (never waiting for its worker). False when there is no server list, the
// row is outside 0 <= row < the visible count, its order entry is negative or the
// slot holds no entry.
bool room_record_for_row(const RoomOrderModel *order, int row, ServerListRecord *out);

// The local player's qi: the BELT of custom/<account folder>/item.dat; 0 when the
// folder name may not be a path or the file cannot be read.
int local_belt_value();

constexpr int ROOM_LIST_COLUMNS = 7;

// What a room's row shows: "#" and the slot from 1, the description (30 bytes), the
// room name (16), the mod (18), "players/max", the lowest and the highest belt (7
// each, "All" for no limit), and whether the limits shut the player of qi `own` out.
struct RoomRowTexts {
  std::string columns[ROOM_LIST_COLUMNS];
  bool dimmed;
};
RoomRowTexts room_row_texts(const ServerListRecord &room, int own);

// One column of a room's row as drawn: its text cut, before a character, to what
// the font draws within the column (a gap short of the next column's start, the
// last column up to the list's width), from x, width pixels wide.
struct RoomRowCell {
  std::string text;
  int x;
  int width;
};
using RoomRowCells = std::array<RoomRowCell, ROOM_LIST_COLUMNS>;
// The cells of texts in font at the browser's scale, in a list box_width wide.
RoomRowCells room_row_cells(const RoomRowTexts &texts, const gcn::Font *font, float scale, int box_width);

// The room list: one row per visible room in seven columns, dimmed where the room's
// qi limits shut the local player out. Each row's texts are kept as a texture and
// drawn again only when they change (the room, the sort, a filter or the scroll
// brings other texts to the row), since redrawing every glyph of every row each
// frame is what made the browser slow.
class KMMultiListBox : public KMClickListBox {
 public:
  // The normal font is the box's font now; the dimmed one is font slot 1 in
  // (0, 0, 0, 160), owned by the box.
  KMMultiListBox();
  ~KMMultiListBox() override;

  // The browser's order model becomes both the list model and the order model; no
  // selection; the own qi is read again.
  void setModel(RoomOrderModel *model);
  void draw(gcn::Graphics *graphics) override;

  int ownValue() const { return own_value_; }
  // Whether a room with these limits shuts the local player out: a negative limit
  // always does; otherwise open when (min = 0 or own >= min) and (max = 0 or
  // own < max).
  static bool isDimmed(int min, int max, int own);
  // The textures of the rows' texts (drawn again only when a row's texts change).
  RowTextureCache &rowCache() { return row_cache_; }
  // The cells row shows now and the font it is drawn in (font may be null); false
  // when it holds no room.
  bool rowCells(int row, RoomRowCells *out, const gcn::Font **font = nullptr) const;

 private:
  std::string rowKey(const RoomRowTexts &texts, int text_offset) const;
  gcn::Font *rowFont(const RoomRowTexts &texts) const;

  float scale_ = 1.0f;
  RoomOrderModel *order_ = nullptr;
  gcn::Font *normal_font_ = nullptr;
  std::unique_ptr<TrueTypeFont> dimmed_font_;
  int own_value_ = 0;
  RowTextureCache row_cache_;
};
