// The game's scroll bar: the library's slider, which draws its track one shade
// below its base colour and its marker in the base colour itself (white on near-white
// with the white base the options' "scroll" slider has, beside a light window).
// Drawn here as a scroll bar that reads on any window: a track in a dark shade of
// the base colour with a darker border, and the marker in the base colour outlined
// in that darker shade, with three grip lines across its middle. Values, scale,
// marker length and the mouse and keys stay the library's.
#pragma once

#include <guichan/rectangle.hpp>
#include <guichan/widgets/slider.hpp>

class KMSlider : public gcn::Slider {
 public:
  explicit KMSlider(double scale_start = 0.0, double scale_end = 1.0) : gcn::Slider(scale_start, scale_end) {}

  // The track (the whole widget) with its border, then the marker.
  void draw(gcn::Graphics *graphics) override;
  // Where the marker is drawn, in the slider's own pixels: along a horizontal
  // slider from the left at the value's position, along a vertical one from the
  // bottom (the scale's end at the top), as the library's mouse handling reads it.
  gcn::Rectangle markerArea() const;

 protected:
  void drawMarker(gcn::Graphics *graphics) override;
};
