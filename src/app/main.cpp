// The program's entry: the drawing strategies live for the whole process, and the
// widget library's exceptions are caught around everything else.
#include "app/client_main.h"
#include "cosmetics/cosmetics.h"

int main(int argc, char **argv) {
  create_bool_funcs();
  run_guarded(client_main, argc, argv);
  destroy_bool_funcs();
  return 0;
}
