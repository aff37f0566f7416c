// Blood drops and bleeding.
#pragma once

// Builds the drops of the world.
// Foundation placeholder: the world has no drops yet; the blood code replaces it.
void create_blood_drops();
