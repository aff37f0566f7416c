// ODE is started once at program start and closed once at exit; worlds come and go
// in between without touching either.
#pragma once

// Installs the counted allocator and the message handlers, then dInitODE2.
// Safe to call twice (the second call does nothing).
void ode_startup();
// dCloseODE, once; does nothing when ODE was not started.
void ode_shutdown();
// Points ODE's allocation handlers at the counted allocator.
void install_ode_allocator();
