// Linked into the test tree's game alone (tests/CMakeLists.txt, with
// --wrap=dBodySetPosition); the game built for players never has it. The way the
// end-to-end test of a physics failure outside every guard makes ODE fail for real
// in the built game: with KELMORAD_TEST_SETTER_FAILURE naming a file, a position set
// once that file exists reaches ODE without its body, which ODE's own check of the
// arguments refuses, so that its error handler runs where a setter runs. Without
// the variable, or before the file is there, every call goes through unchanged.
#include <ode/ode.h>
#include <unistd.h>

#include <cstdlib>

extern "C" {

void __real_dBodySetPosition(dBodyID body, dReal x, dReal y, dReal z);

void __wrap_dBodySetPosition(dBodyID body, dReal x, dReal y, dReal z) {
  static const char *const armed_by = getenv("KELMORAD_TEST_SETTER_FAILURE");
  if (armed_by && access(armed_by, F_OK) == 0) body = nullptr;
  __real_dBodySetPosition(body, x, y, z);
}

}  // extern "C"
