// The game's scroll area: the library's scroll area with a flat look. The up and
// down buttons are flat faces (0x30 darker while pressed), the vertical track is
// painted only in a track colour that is not transparent, the vertical marker is one filled rectangle in the marker colour
// and the horizontal track takes the bar colour. Main thread only.
#pragma once

#include <guichan/color.hpp>
#include <guichan/widgets/scrollarea.hpp>

class KMScrollArea : public gcn::ScrollArea {
 public:
  // Both policies automatic, bar width 12, button steps 10, opaque; background
  // (255, 255, 255, 100), foreground (0, 0, 0, 0), base (0, 0, 0, 191).
  KMScrollArea();
  // The same around content (the area becomes the content's mouse listener, as
  // the library's own does).
  explicit KMScrollArea(gcn::Widget *content);

  void setMarkerColor(const gcn::Color &colour) { marker_colour_ = colour; }
  const gcn::Color &getMarkerColor() const { return marker_colour_; }
  // The vertical track's colour; transparent (the default) leaves it unpainted.
  void setTrackColor(const gcn::Color &colour) { track_colour_ = colour; }
  // Where the vertical marker is drawn, in the area's own pixels (empty while the
  // vertical bar is hidden): the library's place for the scroll amount.
  gcn::Rectangle verticalMarker() { return getVerticalMarkerDimension(); }

  // The library's order: background, the shown bars' buttons, tracks and markers,
  // the corner square in the base colour when both bars show, the children.
  void draw(gcn::Graphics *graphics) override;

 protected:
  void drawUpButton(gcn::Graphics *graphics) override;
  void drawDownButton(gcn::Graphics *graphics) override;
  void drawVBar(gcn::Graphics *graphics) override;
  void drawHBar(gcn::Graphics *graphics) override;
  void drawVMarker(gcn::Graphics *graphics) override;

 private:
  void set_look();
  // The flat face of a button and its arrow; up or down.
  void draw_button(gcn::Graphics *graphics, const gcn::Rectangle &dim, bool pressed, bool up);

  gcn::Color bar_colour_{255, 255, 0, 255};
  gcn::Color marker_colour_{0, 0, 0, 255};
  gcn::Color track_colour_{0, 0, 0, 0};
};
