#pragma once
// Card words of the channel input file and of the grid-stream file.

namespace pluvo {

// Card codes of the channel input file (78: no card).
enum chan_card : int {
  chan_card_alpha = 1,
  chan_card_beta = 2,
  chan_card_theta = 3,
  chan_card_dx = 4,
  chan_card_links = 5,
  chan_card_maxnodes = 6,
  chan_card_connect = 7,
  chan_card_link = 8,
  chan_card_nodes = 9,
  chan_card_trapezoid = 10,
  chan_card_subsurface_trapezoid = 11,
  chan_card_trap_erode = 12,
  chan_card_trapezoid_subsurface_erode = 13,
  chan_card_breakpoint = 14,
  chan_card_break_erode = 15,
  chan_card_subsurface_breakpoint = 16,
  chan_card_breakpoint_subsurface_erode = 17,
  chan_card_erodible = 18,
  chan_card_subsurface = 19,
  chan_card_lake = 20,
  chan_card_mlake = 21,
  chan_card_structure = 22,
  chan_card_structtype = 23,
  chan_card_mannings_n = 24,
  chan_card_max_erosion = 25,
  chan_card_k_river = 26,
  chan_card_m_river = 27,
  chan_card_static = 31,
  chan_card_numrate = 32,
  chan_card_node = 33,
  chan_card_elev = 34,
  chan_card_xsec = 35,
  chan_card_bottom_width = 36,
  chan_card_bankfull_depth = 37,
  chan_card_side_slope = 38,
  chan_card_x1 = 39,
  chan_card_x_y = 40,
  chan_card_npairs = 41,
  chan_card_streamcells = 42,
  chan_card_cellij = 43,
  chan_card_numnodes = 44,
  chan_card_linknode = 45,
  chan_card_numstructs = 46,
  chan_card_upinvert = 47,
  chan_card_downinvert = 48,
  chan_card_inlet_disch_coeff = 50,
  chan_card_rev_flow_disch_coeff = 52,
  chan_card_slope = 53,
  chan_card_length = 54,
  chan_card_width = 55,
  chan_card_height = 56,
  chan_card_diameter = 58,
  chan_card_rough_coeff = 59,
  chan_card_a_value = 60,
  chan_card_b_value = 61,
  chan_card_minwse = 62,
  chan_card_initwse = 63,
  chan_card_maxwse = 64,
  chan_card_numpts = 65,
  chan_card_crest_length = 66,
  chan_card_crest_low_elev = 67,
  chan_card_crest_low_loc = 68,
  chan_card_discharge_coeff_forward = 69,
  chan_card_discharge_coeff_reverse = 70,
  chan_card_steep_slope = 71,
  chan_card_shallow_slope = 72,
  chan_card_pointsource = 73,
  chan_card_num_interp = 74,
  chan_card_pumpto = 75,
  chan_card_overbank = 76,
  chan_card_backwater = 77,
  chan_card_none = 78,
};

// Skips leading blanks, tabs and newlines, takes the word up to the next blank, tab, newline or
// the end, and returns its card code (any case); the word and the blanks before it are removed
// from line in place, so the line then starts with the separator after the word.
int classify_chan_card(char* line);

// A channel pump from the rest of a PUMPTO line (two integers, ELEV or TS, a series name) for
// link `link` whose code is link_type; its handle in channel_pump_list, 0 after a bad flow type.
int read_channel_pump(char* rest_of_line, int link, int link_type);

}  // namespace pluvo
