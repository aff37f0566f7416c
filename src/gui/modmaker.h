// The mod editor, placeholder: only the state the renderers read. The editor's
// pages come with their own issue.
#pragma once

// The editor's "Wireframe Mode" check box: while set, the renderers draw the
// scene passes with polygons as lines. Always false until the editor exists.
extern bool wireframe_mode;
