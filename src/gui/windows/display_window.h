// What every window of the GUI offers the manager, whatever it is built from: open
// (add itself to the top container, nothing when already open), close (remove
// itself, nothing when not open) and isOpen. The manager opens, closes and asks
// its displays through this interface alone.
#pragma once

class DisplayWindow {
 public:
  DisplayWindow() = default;
  virtual ~DisplayWindow() = default;
  DisplayWindow(const DisplayWindow &) = delete;
  DisplayWindow &operator=(const DisplayWindow &) = delete;

  virtual void open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
};
