// The window's picture written to a file: the BMP and PPM writers of the
// screenshots and the scripts' screen_image. The pixels are read from the GL
// context's back buffer at the window's drawable size (window_state). Main thread
// only, with the window's GL context current.
#pragma once

// The window's pixels as an upright 24-bit BMP. The result of SDL's BMP save (0
// written), or -1 when there is no window or the surface cannot be made.
int write_bmp(const char *path);
// The window's pixels as a binary PPM, top row first. 0 written; 1 when the file
// cannot be opened ("cannot open ... for writing") or written.
int write_ppm(const char *path);
// The bytes of a picture of width x height pixels in format 0 (BMP) or 1 (PPM) as
// the writers above make it; 0 for no picture.
long long screen_image_bytes(int width, int height, int format);
// A script's screenshot: format 0 BMP, 1 PPM, written whole through the file
// policy as FILE_GUEST_SCREENSHOT's (only under screenshots/), the whole picture
// counted against the scripts' share and the disk's reserve before its first byte.
// -1 for another format, a path that is not a safe relative name or is refused;
// else 0 written, or the format's writer's failure (-1 BMP, 1 PPM), no room too.
int save_screen_image(const char *path, int format);
