// The state of a GL context as it was made, kept so that a test fixture can share
// one window and context among the tests of a process and still start every test
// from a fresh context's state. Making a context costs llvmpipe about a second of
// CPU under the sanitizers (its buffers, its compiled shaders), more than most of
// the tests that draw. Only the programs that draw call these (they link GL).
#pragma once

struct GlFreshState {
  float modelview[16];
  float projection[16];
  float texture[16];  // of unit 0; the other units' start as the identity
  int program;
  float clear[4];  // the colour the window is cleared to before each test
};

// Records the current context's state as the fresh one: the matrices and program
// here, everything the attribute stacks hold in the bottom entries of those stacks.
// Called once, right after the context is made. r, g, b, a: the colour the pixels
// are cleared to before each test.
void gl_keep_fresh_state(GlFreshState *fresh, float r, float g, float b, float a);

// Puts the context back in the state gl_keep_fresh_state recorded: what the
// attribute stacks hold (enables, textures bound to the units, blending, depth,
// stencil, lighting, the current colour, viewport, scissor, pixel transfer, client
// arrays and pixel store) from their bottom entries; the matrices and the program
// as recorded; buffer and framebuffer bindings to none; errors left unread dropped;
// the pixels cleared (colour to the recorded one, depth to 1, stencil to 0).
void gl_restore_fresh_state(const GlFreshState &fresh);
