// Setting the programs' uniforms by name, as the shader passes do: the location is
// looked up at each use, and a program of 0 or a name the program lacks sets
// nothing. The program must be bound (glUseProgram) when a value is set.
#pragma once

void set_uniform1f(unsigned program, const char *name, float a);
void set_uniform2(unsigned program, const char *name, float a, float b);
void set_uniform3(unsigned program, const char *name, float a, float b, float c);
void set_uniform4(unsigned program, const char *name, float a, float b, float c, float d);
void set_sampler(unsigned program, const char *name, int unit);

// The GL program of the first row of the program table with this name, when it
// linked; else 0.
unsigned linked_program_named(const char *name);
