// The per-program settings of the nine splitters, one record each.
#pragma once

#include "frame.h"

// Shares the records with each program's main. The definitions must see these extern declarations,
// because a const object at namespace scope otherwise has internal linkage and would not link.
extern const splitter_settings split_hex_settings;
extern const splitter_settings split_ifs_settings;
extern const splitter_settings split_ifs_box_settings;
extern const splitter_settings split_weave_settings;
extern const splitter_settings split_noise_settings;
extern const splitter_settings split_halftone_settings;
extern const splitter_settings split_waves_settings;
extern const splitter_settings split_ripples_settings;
extern const splitter_settings split_scatter_settings;
