// The mod editor, placeholder: only the state the renderers read. The editor's
// pages come with their own issue.
#pragma once

#include "render/render.h"

// The editor's "Wireframe Mode" check box is render_view.wireframe (render/render.h):
// while set, the renderers draw the scene passes with polygons as lines. Always
// false until the editor exists.
