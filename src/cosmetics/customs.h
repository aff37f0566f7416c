// A fighter's customisation record, embedded in every fighter record. The files,
// lines and drawing that fill and use it come with the cosmetics subsystem; until
// then it holds the defaults the simulation reads (the blood colour among them).
#pragma once

struct CustomsRecord {
  int flags;
  int blood_colour;  // colour_table row of the fighter's blood
  int impact_colour;
};
