#include "gui/kmlistbox.h"

#include <guichan/font.hpp>
#include <guichan/graphics.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cosmetics/belts.h"
#include "customs/customs_files.h"
#include "gui/row_texture_cache.h"
#include "gui/truetypefont.h"
#include "net/account.h"
#include "net/server_list.h"
#include "sim/customs.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/util.h"

namespace {

// Where the room list's seven columns start, before the browser's scale.
constexpr int kColumnX[ROOM_LIST_COLUMNS] = {1, 40, 250, 380, 520, 590, 665};
constexpr int kDescriptionShown = 30;
constexpr int kRoomNameShown = 16;
constexpr int kModNameShown = 18;
constexpr int kBeltNameShown = 7;

// Between a column's text and the next column's start.
constexpr int kColumnGap = 6;

// At most `bytes` bytes of text.
std::string cut(const char *text, int bytes) {
  return std::string(text, strnlen(text, static_cast<size_t>(bytes)));
}

// The longest start of text, cut before a UTF-8 character, that font draws within
// width pixels.
std::string fit_to_width(const gcn::Font *font, const std::string &text, int width) {
  std::string fitted = text;
  while (!fitted.empty() && font->getWidth(fitted) > width) {
    size_t end = fitted.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(fitted[end]) & 0xC0) == 0x80) end--;
    fitted.resize(end);
  }
  return fitted;
}

}  // namespace

VisibleRows visible_rows(int box_y, int clip_height, int row_height, int elements, int extra) {
  if (row_height <= 0) return {0, 0};
  const int first = box_y < 0 ? -box_y / row_height : 0;
  const int count = std::min(elements, clip_height / row_height + extra);
  return {first, std::max(count, 0)};
}

// ---- KMListBox ----

void KMListBox::draw_selection_band(gcn::Graphics *graphics, int y, int row_height) {
  graphics->setColor(getSelectionColor());
  graphics->fillRectangle(gcn::Rectangle(0, y, getWidth(), row_height));
  graphics->setColor(getForegroundColor());
}

int KMListBox::text_y(int row_y) const {
  const int row_height = static_cast<int>(getRowHeight());
  const int font_height = getFont()->getHeight();
  return font_height < row_height ? row_y + row_height / 2 - font_height / 2 : row_y;
}

void KMListBox::draw(gcn::Graphics *graphics) {
  if (!mListModel) return;
  graphics->setFont(getFont());
  const int row_height = static_cast<int>(getRowHeight());
  const int elements = mListModel->getNumberOfElements();
  const VisibleRows rows =
      visible_rows(getY(), graphics->getCurrentClipArea().height, row_height, elements, 1);
  graphics->setColor(getForegroundColor());
  for (int k = 0; k < rows.count; k++) {
    const int i = rows.first + k;
    if (i >= elements) break;
    const int y = i * row_height;
    if (i == mSelected) draw_selection_band(graphics, y, row_height);
    graphics->drawText(mListModel->getElementAt(i), 1, text_y(y));
  }
}

// ---- KMClickListBox ----

KMClickListBox::KMClickListBox() { addActionListener(this); }

KMClickListBox::KMClickListBox(gcn::ListModel *model) : KMListBox(model) { addActionListener(this); }

KMClickListBox::~KMClickListBox() { removeActionListener(this); }

void KMClickListBox::action(const gcn::ActionEvent &) {
  const int now = get_game_state()->last_clock;
  const int selected = getSelected();
  if (selected == last_row_) {
    if (now < deadline_) {
      double_clicked_ = true;
    } else {
      double_clicked_ = false;
      deadline_ = now + DOUBLE_CLICK_MS;
    }
  } else {
    double_clicked_ = false;
    deadline_ = now + DOUBLE_CLICK_MS;
    last_row_ = selected;
  }
}

// ---- rooms ----

bool room_record_for_row(const RoomOrderModel *order, int row, ServerListRecord *out) {
  ServerBrowser *browser = global_object<ServerBrowser>(SLOT_SERVER_BROWSER);
  if (!browser || !order) return false;
  // Rows below the visible count only: a full order has no end mark, and the row
  // equal to the count would read past the copy.
  const int visible = std::min(browser->visible_count(), SERVER_LIST_MAX);
  if (row < 0 || row >= visible) return false;
  const int slot = order->orderCopy()[row];
  if (slot < 0) return false;
  ServerListEntry *entry = browser->entry(slot);
  if (!entry) return false;
  ServerListEntry::snapshot(entry, out);
  return true;
}

int local_belt_value() {
  const char *folder = get_user_folder_name();
  // The account name becomes a path: a name that may not be one reads as no file.
  if (!is_safe_path(folder, 0)) return 0;
  char path[320];
  snprintf(path, sizeof path, "custom/%s/item.dat", folder);
  // Value-initialised: a record of zeros, nobody's store.
  auto record = std::make_unique<CustomsRecord>();
  load_customs(path, record.get());
  return record->BELT;
}

// ---- KMMultiListBox ----

KMMultiListBox::KMMultiListBox() : dimmed_font_(std::make_unique<TrueTypeFont>(1)) {
  normal_font_ = getFont();
  dimmed_font_->setColor(gcn::Color(0, 0, 0, 160));
}

KMMultiListBox::~KMMultiListBox() = default;

void KMMultiListBox::setModel(RoomOrderModel *model) {
  setListModel(model);  // which also clears the selection
  order_ = model;
  own_value_ = local_belt_value();
}

bool KMMultiListBox::isDimmed(int min, int max, int own) {
  if (min < 0 || max < 0) return true;
  const bool open = (min == 0 || own >= min) && (max == 0 || own < max);
  return !open;
}

RoomRowTexts room_row_texts(const ServerListRecord &room, int own) {
  RoomRowTexts row;
  const int min = room.min_belt;
  const int max = room.max_belt;
  row.dimmed = KMMultiListBox::isDimmed(min, max, own);
  char number[32];
  snprintf(number, sizeof number, "#%i", room.slot + 1);
  char players[32];
  snprintf(players, sizeof players, "%2i/%2i", room.players, room.max_players);
  row.columns[0] = number;
  row.columns[1] = cut(room.description, kDescriptionShown);
  row.columns[2] = cut(room.room_name, kRoomNameShown);
  row.columns[3] = cut(room.rules.mod, kModNameShown);
  row.columns[4] = players;
  row.columns[5] = (min == 0 && max == 0) ? "All" : cut(belt_name_for_qi(min), kBeltNameShown);
  row.columns[6] = (max != 0 && max >= min) ? cut(belt_name_for_qi(max), kBeltNameShown) : "All";
  return row;
}

RoomRowCells room_row_cells(const RoomRowTexts &texts, const gcn::Font *font, float scale, int box_width) {
  RoomRowCells cells;
  for (int c = 0; c < ROOM_LIST_COLUMNS; c++) {
    const int x = static_cast<int>(static_cast<float>(kColumnX[c]) * scale);
    const int end = c + 1 < ROOM_LIST_COLUMNS ? static_cast<int>(static_cast<float>(kColumnX[c + 1]) * scale) - kColumnGap
                                              : box_width;
    const int width = std::max(end - x, 0);
    cells[c] = {fit_to_width(font, texts.columns[c], width), x, width};
  }
  return cells;
}

gcn::Font *KMMultiListBox::rowFont(const RoomRowTexts &texts) const {
  return texts.dimmed ? dimmed_font_.get() : normal_font_;
}

bool KMMultiListBox::rowCells(int row, RoomRowCells *out, const gcn::Font **font) const {
  auto record = std::make_unique<ServerListRecord>();
  if (!order_ || !room_record_for_row(order_, row, record.get())) return false;
  const RoomRowTexts texts = room_row_texts(*record, own_value_);
  *out = room_row_cells(texts, rowFont(texts), scale_, getWidth());
  if (font) *font = rowFont(texts);
  return true;
}

std::string KMMultiListBox::rowKey(const RoomRowTexts &texts, int text_offset) const {
  const gcn::Font *font = rowFont(texts);
  std::string key;
  key.reserve(160);
  // Everything the row's pixels depend on besides the texts: the font and its
  // colour, the columns' scale and the list's width (where the texts are cut),
  // and where the text sits in the row.
  char look[112];
  const auto *ttf = dynamic_cast<const TrueTypeFont *>(font);
  const gcn::Color colour = ttf ? ttf->getColor() : gcn::Color();
  snprintf(look, sizeof look, "%p %d %d %d %d %d %g %d %d", static_cast<const void *>(font),
           ttf ? ttf->getSlot() : -1, colour.r, colour.g, colour.b, colour.a, static_cast<double>(scale_), getWidth(),
           text_offset);
  append_row_key(&key, look);
  for (const std::string &text : texts.columns) append_row_key(&key, text);
  return key;
}

void KMMultiListBox::draw(gcn::Graphics *graphics) {
  if (!mListModel) return;
  graphics->setFont(normal_font_);
  const int row_height = static_cast<int>(getRowHeight());
  const int elements = mListModel->getNumberOfElements();
  const VisibleRows rows =
      visible_rows(getY(), graphics->getCurrentClipArea().height, row_height, elements, 2);
  graphics->setColor(getForegroundColor());
  auto record = std::make_unique<ServerListRecord>();
  for (int k = 0; k < rows.count; k++) {
    const int i = rows.first + k;
    if (i >= elements) break;
    const int y = i * row_height;
    if (i == mSelected) draw_selection_band(graphics, y, row_height);
    if (!room_record_for_row(order_, i, record.get())) continue;
    const RoomRowTexts texts = room_row_texts(*record, own_value_);
    const int ty = text_y(y);
    // Drawn into the row's texture only when the row's texts or look changed; every
    // other frame the row is one quad.
    // Each text cut to its column (a long description would run over the room's
    // name), only when the row is drawn again.
    row_cache_.draw(graphics, i, rowKey(texts, ty - y), y, getWidth(), row_height, [&] {
      gcn::Font *font = rowFont(texts);
      graphics->setFont(font);
      for (const RoomRowCell &cell : room_row_cells(texts, font, scale_, getWidth())) {
        graphics->drawText(cell.text, cell.x, ty);
      }
      graphics->setFont(normal_font_);
    });
  }
  // The rows a screen away on either side stay ready for scrolling; the rest go.
  row_cache_.keep_only(rows.first - rows.count, rows.first + 2 * rows.count);
}
