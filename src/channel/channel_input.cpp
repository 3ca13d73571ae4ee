// The channel input file and the grid-stream file, read into the network fields of the record.
// The file is read once into memory and then walked in passes, so that every array is sized
// from the whole file before anything is stored in it.
#include "channel/channel_input_reader.hpp"
#include "common/text_numbers.hpp"
#include "input/inert_cards.hpp"

namespace pluvo {

namespace {


struct card_word {
  const char* word;
  int code;
};

constexpr card_word card_words[] = {
    {"alpha", 1}, {"beta", 2}, {"theta", 3}, {"dx", 4}, {"links", 5}, {"maxnodes", 6}, {"connect", 7},
    {"link", 8}, {"nodes", 9}, {"trapezoid", 10}, {"subsurface_trapezoid", 11}, {"trapezoid_subsurface", 11},
    {"trap_erode", 12}, {"trapezoid_erode", 12}, {"trapezoid_subsurface_erode", 13},
    {"trapezoid_erode_subsurface", 13}, {"subsurface_trap_erode", 13}, {"breakpoint", 14},
    {"break_erode", 15}, {"breakpoint_erode", 15}, {"subsurface_breakpoint", 16},
    {"breakpoint_subsurface", 16}, {"breakpoint_subsurface_erode", 17}, {"breakpoint_erode_subsurface", 17},
    {"erodible", 18}, {"erode", 18}, {"subsurface", 19}, {"lake", 20}, {"mlake", 21}, {"structure", 22},
    {"structtype", 23}, {"mannings_n", 24}, {"max_erosion", 25}, {"gw_bed_conductivity", 26},
    {"k_river", 26}, {"gw_bed_thickness", 27}, {"m_river", 27}, {"dispersion_coeff", 28},
    {"decay_coeff", 29}, {"num_outlets", 30}, {"static", 31}, {"numrate", 32}, {"node", 33}, {"elev", 34},
    {"xsec", 35}, {"bottom_width", 36}, {"bankfull_depth", 37}, {"side_slope", 38}, {"x1", 39},
    {"x_y", 40}, {"npairs", 41}, {"streamcells", 42}, {"cellij", 43}, {"numnodes", 44}, {"linknode", 45},
    {"numstructs", 46}, {"upinvert", 47}, {"downinvert", 48}, {"inlet_disch_coeff", 50},
    {"rev_flow_disch_coeff", 52}, {"slope", 53}, {"length", 54}, {"width", 55}, {"height", 56},
    {"diameter", 58}, {"rough_coeff", 59}, {"a_value", 60}, {"b_value", 61}, {"minwse", 62},
    {"initwse", 63}, {"maxwse", 64}, {"numpts", 65}, {"crest_length", 66}, {"crest_low_elev", 67},
    {"crest_low_loc", 68}, {"discharge_coeff_forward", 69}, {"discharge_coeff_reverse", 70},
    {"steep_slope", 71}, {"shallow_slope", 72}, {"pointsource", 73}, {"num_interp", 74}, {"pumpto", 75},
    {"overbank", 76}, {"backwater", 77}};

}  // namespace

namespace chan_input {

namespace {

// The numbers a card takes, in order: 'i' a whole number, 'r' a finite real one, 'R' a real one
// whose range check names nan and inf; "" for cards of words or of none. CONNECT takes as many more links as its third number says.
const char* card_numbers(int code) {
  switch (code) {
    case chan_card_links:
    case chan_card_maxnodes:
    case chan_card_link:
    case chan_card_nodes:
    case chan_card_node:
    case chan_card_npairs:
    case chan_card_numstructs:
    case chan_card_num_interp:
    case chan_card_numrate:
    case chan_card_numpts:
    case chan_card_streamcells:
    case chan_card_numnodes: return "i";
    case chan_card_connect: return "iii";
    case chan_card_cellij:
    case chan_card_pumpto: return "ii";
    case chan_card_linknode: return "iir";
    case chan_card_x1:
    case chan_card_x_y: return "rr";
    // nan and inf are named by the checks of these cards' ranges.
    case chan_card_dx:
    case chan_card_mlake:
    case chan_card_mannings_n:
    case chan_card_side_slope:
    case chan_card_length:
    case chan_card_width:
    case chan_card_height:
    case chan_card_diameter:
    case chan_card_crest_length:
    case chan_card_inlet_disch_coeff:
    case chan_card_discharge_coeff_forward: return "R";
    case chan_card_alpha:
    case chan_card_beta:
    case chan_card_theta:
    case chan_card_max_erosion:
    case chan_card_k_river:
    case chan_card_m_river:
    case chan_card_elev:
    case chan_card_bottom_width:
    case chan_card_bankfull_depth:
    case chan_card_upinvert:
    case chan_card_downinvert:
    case chan_card_rev_flow_disch_coeff:
    case chan_card_slope:
    case chan_card_rough_coeff:
    case chan_card_a_value:
    case chan_card_b_value:
    case chan_card_minwse:
    case chan_card_initwse:
    case chan_card_maxwse:
    case chan_card_crest_low_elev:
    case chan_card_crest_low_loc:
    case chan_card_discharge_coeff_reverse:
    case chan_card_steep_slope:
    case chan_card_shallow_slope: return "r";
    default: return "";
  }
}

// Reads `count` numbers of kinds ('i' or 'r', the last kind for the rest) from the front of text
// whole, numbered from `first` in the message when the field holds more than one. False, with the
// run stopped naming the field, when one is no number or, for a card's own numbers (`own`), when
// the line ends before it (the later passes would take 0 for it); numbers a count asks for are
// left to the later passes, which name the count. last is the last whole number read.
bool numbers_whole(char* text, const char* kinds, int count, int first, const std::string& field, size_t line,
                   const std::string& file, const char* kind, bool own, int* last = nullptr) {
  const int kinds_given = int(std::strlen(kinds));
  // A card of one value separates no values by a comma: "ELEV 389,067702" is a decimal comma, not
  // 389 and a value the card never reads.
  if (own && count == 1 && kinds_given == 1) {
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    std::string token;
    if (next_number_token(copy.data(), token) && is_decimal_comma(token)) {
      std::string what = field;
      what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
      refuse_not_a_number(what.c_str(), long(line), kind, file, token, kinds[0] == 'i');
      return false;
    }
  }
  for (int k = 0; k < count; ++k) {
    const char type = kinds[std::min(k, kinds_given - 1)];
    std::string found;
    int32_t whole = 0;
    double real = 0.0;
    const int got =
        type == 'i' ? next_whole_int(text, whole, found) : next_whole_double(text, real, found, type == 'r');
    if (got == 0 && !own) return true;
    if (got == 0) {
      const std::string what = count > 1 || first > 1 ? format_text("value %d of %s", first + k, field.c_str())
                                                      : "the value of " + field;
      refuse_missing_field(what.c_str(), long(line), kind, file);
      return false;
    }
    if (got < 0) {
      std::string what = count > 1 || first > 1 ? format_text("Value %d of %s", first + k, field.c_str()) : field;
      what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
      refuse_not_a_number(what.c_str(), long(line), kind, file, found, type == 'i');
      return false;
    }
    if (last) *last = whole;
  }
  return true;
}

// A row of numbers, such as the rating curve and the cells of a lake take after their count.
bool begins_with_number(const std::string& line) {
  std::vector<char> copy(line.begin(), line.end());
  copy.push_back('\0');
  std::string word;
  return next_token(copy.data(), word) &&
         (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '+' || word[0] == '.');
}

// Text left on a card's line once its values are read: a word no reader reads ("ELEV 389.067702
// extra", a value pasted twice), refused naming the card, so that no value is taken for another.
bool nothing_after_values(char* rest, int values, const std::string& card, size_t line, const std::string& file,
                          const char* kind) {
  std::string word;
  if (!next_number_token(rest, word) || word[0] == '#') return true;
  const std::string what =
      values == 1 ? "the value of " + card : format_text("the %d values of %s", values, card.c_str());
  stop_run("Error: Line %zu of the %s %.1023s holds %.80s after %s, which takes no more; no reader reads it "
           "(remove it).\n",
           line, kind, file.c_str(), quoted_bytes(word).c_str(), what.c_str());
  return false;
}

}  // namespace

bool chan_reader::numbers_read_whole(const std::vector<chan_line>& lines, const std::string& file, const char* kind) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const char* kinds = card_numbers(lines[i].code);
    if (!*kinds) continue;
    std::string word;
    std::vector<char> text(lines[i].text.begin(), lines[i].text.end());
    text.push_back('\0');
    next_token(text.data(), word);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<char> args(lines[i].args.begin(), lines[i].args.end());
    args.push_back('\0');
    int count = 0;
    const std::string card = "card " + word;
    const int taken = int(std::strlen(kinds));
    if (!numbers_whole(args.data(), kinds, taken, 1, card, i + 1, file, kind, true, &count)) return false;
    // CONNECT's third number counts the upstream links that follow it.
    if (lines[i].code == chan_card_connect &&
        !numbers_whole(args.data(), "i", count, taken + 1, card, i + 1, file, kind, false))
      return false;
    // PUMPTO names its pump's series after its numbers.
    const int values = taken + (lines[i].code == chan_card_connect ? std::max(count, 0) : 0);
    if (lines[i].code != chan_card_pumpto && !nothing_after_values(args.data(), values, card, i + 1, file, kind))
      return false;
    // The rows a lake's rating curve and search cells take after their count.
    const int code = lines[i].code;
    if (code != chan_card_numrate && code != chan_card_numpts) continue;
    const size_t rows = code == chan_card_numrate ? size_t(std::max(count, 0)) : size_t(std::max(count, 0) + 9) / 10;
    for (size_t r = 1; r <= rows && i + r < lines.size(); ++r) {
      std::vector<char> row(lines[i + r].text.begin(), lines[i + r].text.end());
      row.push_back('\0');
      const int numbers = code == chan_card_numrate ? 3 : 2 * std::min(10, count - 10 * int(r - 1));
      const std::string field = format_text("row %zu of card %s", r, word.c_str());
      if (!numbers_whole(row.data(), code == chan_card_numrate ? "r" : "i", numbers, 1, field, i + r + 1, file, kind,
                         false) ||
          !nothing_after_values(row.data(), numbers, field, i + r + 1, file, kind))
        return false;
    }
    // A rating row or cells added without raising the count would be passed over as no card.
    if (i + rows + 1 < lines.size() && begins_with_number(lines[i + rows + 1].text))
      return refuse(file, "Error in the channel input file %s, line %zu: a line of numbers after the rows of %s %d (line %zu); no reader reads it (raise the count, or remove the line).\n",
                    file.c_str(), i + rows + 2, word.c_str(), count, i + 1);
  }
  return true;
}

// Pass 1: ALPHA, BETA, THETA, LINKS and MAXNODES, each once, before anything is sized.
bool chan_reader::read_header() {
  bool seen[7] = {};
  int distinct = 0;
  size_t i = 1;
  for (; i < lines_.size() && distinct < 5; ++i) {
    const int code = lines_[i].code;
    if (!is_header_card(code)) continue;
    if (seen[code]) return repeated_header(code);
    seen[code] = true;
    ++distinct;
    card_args a(lines_[i].args);
    if (code == chan_card_links) m_.nlinks = a.integer();
    if (code == chan_card_maxnodes) m_.max_nodes = a.integer();
  }
  if (distinct < 5) {
    return refuse(name_, "%s",
                  "Premature end-of-file in the channel input file.\n"
                  "The channel input file does not contain all the required parameter cards.\n"
                  "These include: ALPHA, BETA, THETA, DX, LINKS, and MAXNODES.\n"
                  "Repair your channel input file and try again.  These cards must appear at\n"
                  "The beginning of the file before and COORD or LINK cards.\n"
                  "Program terminated in read_chan_input.\n");
  }
  for (; i < lines_.size(); ++i)
    if (is_header_card(lines_[i].code)) return repeated_header(lines_[i].code);
  if (m_.nlinks < 1)
    return refuse(name_, "Error in the channel input file %s: LINKS %d is below 1.\n", name_.c_str(), m_.nlinks);
  if (m_.max_nodes < 1)
    return refuse(name_, "Error in the channel input file %s: MAXNODES %d is below 1.\n", name_.c_str(),
                  m_.max_nodes);
  const long long slots = (static_cast<long long>(m_.nlinks) + 1) * (static_cast<long long>(m_.max_nodes) + 1);
  if (slots > max_node_slots)
    return refuse(name_, "Error in the channel input file %s: LINKS %d and MAXNODES %d give %lld node slots, above the limit %lld.\n",
                  name_.c_str(), m_.nlinks, m_.max_nodes, slots, max_node_slots);
  m_.chan_node_extent = m_.max_nodes + 1;
  m_.chan_link_extent = m_.nlinks + 1;
  m_.chan_slot_count = m_.chan_node_extent * m_.chan_link_extent;
  const size_t per_link = static_cast<size_t>(m_.chan_link_extent) + 1;
  for (auto* v : {&m_.ltype, &m_.ldex, &m_.ndep, &m_.dslink, &m_.nx, &m_.nx1, &m_.og_nx1, &m_.bplink})
    v->assign(per_link, 0);
  m_.link_dx.assign(per_link, 0.0);
  m_.inv_mannings_n.assign(per_link, 0.0);
  mannings_n_.assign(per_link, 0.0);
  erosion_.assign(per_link, 0.0);
  k_river_.assign(per_link, 0.0);
  m_river_.assign(per_link, 0.0);
  link_card_.assign(per_link, 0);
  type_card_.assign(per_link, 0);
  for (auto* v : {&has_k_river_, &npairs_cards_, &first_np_node_, &last_np_node_, &xsec_node_, &typed_})
    v->assign(per_link, 0);
  m_.table_num.assign(static_cast<size_t>(m_.chan_slot_count), 0);
  return true;
}

bool chan_reader::note_unknown_cards() {
  for (size_t i = 1; i < lines_.size(); ++i) {
    if (lines_[i].code != chan_card_none) continue;
    std::vector<char> copy(lines_[i].text.begin(), lines_[i].text.end());
    copy.push_back('\0');
    std::string word;
    // Blank lines, comments and the rows of numbers some cards take are no cards.
    if (!next_token(copy.data(), word) || word[0] == '#' || begins_with_number(lines_[i].text)) continue;
    // A word before values is a card misspelt ("CREST_LENGHT 3.5"): the run would go on without
    // its value, a weir at elevation 0 or a culvert that never reverses; a line of words is a note.
    if (const int numbers = numbers_only(lines_[i].args); numbers > 0) {
      refuse_misspelt_card(long(i + 1), "channel input file", name_, word, numbers, "a channel input file");
      return false;
    }
    const std::string where =
        format_text("%.200s on line %zu of the channel input file %.500s", word.c_str(), i + 1, name_.c_str());
    if (loud_) message_out("Warning: unknown card %s was ignored.\n", where.c_str());
    m_.unknown_channel_cards.push_back(where);
  }
  return true;
}

bool chan_reader::repeated_header(int code) {
  return refuse(name_,
                "Error in the channel input file %s: the header card %s is given more than once "
                "(ALPHA, BETA, THETA, LINKS and MAXNODES are each given once).\n",
                name_.c_str(), header_word(code));
}

// A second type card would retype the link (a second LAKE card would number it as two lakes).
bool chan_reader::one_type_card(int link, size_t line) {
  if (link < 1 || !type_card_[link]) {
    if (link >= 1) type_card_[link] = line + 1;
    return true;
  }
  return refuse(name_, "Error in the channel input file %s: link %d is given more than one type card (lines %zu and %zu); a link has one (TRAPEZOID, BREAKPOINT, LAKE or STRUCTURE and their variants).\n",
                name_.c_str(), link, type_card_[link], line + 1);
}

bool chan_reader::link_in_range(int link, const char* card) {
  if (link >= 1 && link <= m_.nlinks) return true;
  return refuse(name_, "Error in the channel input file %s: %s %d is outside the links 1..%d (LINKS).\n",
                name_.c_str(), card, link, m_.nlinks);
}

// Pass 2: link types and per-link values, and the counts that size everything else.
bool chan_reader::count_cards() {
  int cur = 0;
  int node = 0;
  std::vector<int> file_order;
  for (size_t i = 1; i < lines_.size(); ++i) {
    const int code = lines_[i].code;
    card_args a(lines_[i].args);
    if (const int t = link_type_of_card(code)) {
      if (!one_type_card(cur, i)) return false;
      m_.ltype[cur] = t;
      m_.ldex[cur] = cur;
      if (!typed_[cur]++) file_order.push_back(cur);
      continue;
    }
    switch (code) {
      case chan_card_link:
        cur = a.integer();
        if (!link_in_range(cur, "LINK")) return false;
        // A link's second block would overwrite its first, card by card.
        if (link_card_[cur])
          return refuse(name_, "Error in the channel input file %s: LINK %d is given more than once (lines %zu and %zu).\n",
                        name_.c_str(), cur, link_card_[cur], i + 1);
        link_card_[cur] = i + 1;
        break;
      case chan_card_node:
        node = a.integer();
        if (node < 1 || node > m_.max_nodes)
          return refuse(name_, "Error in the channel input file %s: NODE %d of link %d is outside the nodes 1..%d (MAXNODES).\n",
                        name_.c_str(), node, cur, m_.max_nodes);
        break;
      case chan_card_dx: m_.link_dx[cur] = a.real(); break;
      case chan_card_nodes: m_.nx1[cur] = a.integer(); break;
      case chan_card_erodible:
        if (!(m_.ltype[cur] & ltype_erodible)) m_.ltype[cur] += ltype_erodible;
        break;
      case chan_card_subsurface:
        if (!(m_.ltype[cur] & ltype_subsurface)) m_.ltype[cur] += ltype_subsurface;
        break;
      case chan_card_overbank:
        m_.ltype[cur] |= ltype_overbank;
        m_.overbank_links_on = 1;
        break;
      case chan_card_backwater: m_.ltype[cur] |= ltype_backwater; break;
      case chan_card_lake:
        if (!one_type_card(cur, i)) return false;
        m_.ltype[cur] = ltype_lake;
        m_.ldex[cur] = ++m_.nlakes;
        m_.lakes_on = 1;
        if (!typed_[cur]++) file_order.push_back(cur);
        break;
      case chan_card_mlake: any_mlake_ = true; break;
      case chan_card_structure:
        if (!one_type_card(cur, i)) return false;
        m_.ltype[cur] = ltype_structure;
        m_.nx1[cur] = 2;
        m_.ldex[cur] = cur;
        if (!typed_[cur]++) file_order.push_back(cur);
        break;
      case chan_card_structtype: {
        const std::string word = a.token();
        if (!structure_type_of(word))
          return refuse(name_, "Error in the channel input file %s: STRUCTTYPE %s of link %d is none of WEIR, SAG_WEIR, ROUND_CULVERT, OVAL_CULVERT, RECT_CULVERT, RATING_CURVE, SCHEDULED_RELEASE, RULE_CURVE.\n",
                        name_.c_str(), word.c_str(), cur);
        ++m_.num_structures;
        break;
      }
      case chan_card_mannings_n:
        mannings_n_[cur] = a.real();
        if (mannings_n_[cur] < min_mannings_n) return bad_mannings_n(cur, i + 1, mannings_n_[cur]);
        if (!(mannings_n_[cur] <= max_mannings_n))
          return refuse(name_, "Error in the channel input file %s: MANNINGS_N %g of link %d (line %zu) is outside %g..%g.\n",
                        name_.c_str(), mannings_n_[cur], cur, i + 1, min_mannings_n, max_mannings_n);
        break;
      case chan_card_max_erosion: erosion_[cur] = a.real(); break;
      case chan_card_k_river:
        k_river_[cur] = a.real();
        if (!has_k_river_[cur]) ++k_river_links_;
        has_k_river_[cur] = 1;
        break;
      case chan_card_m_river: m_river_[cur] = a.real(); break;
      case chan_card_npairs: {
        const int n = a.integer();
        if (n < 3)
          return refuse(name_,
                        "Error encountered when reading the channel input file, link %d:\n"
                        " Number of break point cross section pairs is less than 3\n",
                        cur);
        // One X1 line a pair: a count the file cannot hold is refused before the tables are sized.
        const long long room = static_cast<long long>(lines_.size() - 1 - i);
        if (n > room)
          return refuse(name_, "Error in the channel input file %s: NPAIRS %d of link %d (line %zu) is above %lld, the lines that follow it.\n",
                        name_.c_str(), n, cur, i + 1, room);
        m_.max_npairs = std::max(m_.max_npairs, n);
        if (npairs_cards_[cur]++ == 0) first_np_node_[cur] = node;
        last_np_node_[cur] = node;
        break;
      }
      case chan_card_numstructs: numstructs_sum_ += a.integer(); break;
      case chan_card_connect: {
        ++connect_cards_;
        a.integer();
        a.integer();
        const int n = a.integer();
        if (n < 0 || n > m_.nlinks)
          return refuse(name_, "Error in the channel input file %s: CONNECT card %d lists %d upstream links, outside 0..%d (LINKS).\n",
                        name_.c_str(), connect_cards_, n, m_.nlinks);
        max_upstream_ = std::max(max_upstream_, n);
        break;
      }
      case chan_card_pointsource: ++pointsource_cards_; break;
      case chan_card_pumpto: ++pump_cards_; break;
      case chan_card_numrate:
      case chan_card_numpts: {
        const int n = a.integer();
        const bool rate = code == chan_card_numrate;
        const long long room = static_cast<long long>(lines_.size() - 1 - i) * (rate ? 1 : 10);
        if (n < 0 || n > room)
          return refuse(name_, "Error in the channel input file %s: %s %d of link %d is outside 0..%lld (the lines that follow it).\n",
                        name_.c_str(), rate ? "NUMRATE" : "NUMPTS", n, cur, room);
        (rate ? max_numrate_ : max_numpts_) = std::max(rate ? max_numrate_ : max_numpts_, n);
        break;
      }
      case chan_card_num_interp: {
        const int n = a.integer();
        if (!(n >= 1 && n <= max_num_interp))
          return refuse(name_, "Error in the channel input file %s: NUM_INTERP %d of link %d (line %zu) is outside 1..%d.\n",
                        name_.c_str(), n, cur, i + 1, max_num_interp);
        m_.max_num_interp = std::max(m_.max_num_interp, n);
        break;
      }
      default: break;
    }
  }
  return summarise_counts(file_order) && check_links() && size_node_arrays();
}

// The two lines keep their form; the third names what was read, for a value such as -0.035 that
// "0.000" does not describe.
bool chan_reader::bad_mannings_n(int link, size_t line, double value) {
  const std::string read =
      line > 0 ? format_text("    MANNINGS_N %s on line %zu of the channel input file %s; the roughness must be %g or more.\n",
                             exact_text(value).c_str(), line, name_.c_str(), min_mannings_n)
               : format_text("    link %d has no MANNINGS_N card in the channel input file %s.\n", link, name_.c_str());
  return refuse(name_,
                "Error encountered when reading the channel input file, link %d:\n"
                "    Manning's Roughness is 0.000\n%s",
                link, read.c_str());
}

bool chan_reader::summarise_counts(const std::vector<int>& file_order) {
  int trap = 0, trap_sub = 0, trap_erode = 0, bp = 0, bp_sub = 0, bp_erode = 0, lakes = 0, structs = 0;
  max_sections_ = 0;
  for (int l = 1; l <= m_.nlinks; ++l) {
    const int t = m_.ltype[l];
    if (t & ltype_trapezoid) {
      ++trap;
      trap_sub += t & ltype_subsurface;
      trap_erode += (t & ltype_erodible) != 0;
    } else if (t & ltype_breakpoint) {
      ++bp;
      bp_sub += t & ltype_subsurface;
      bp_erode += (t & ltype_erodible) != 0;
      max_sections_ = std::max(max_sections_, npairs_cards_[l]);
    }
    lakes += (t & ltype_lake) != 0;
    structs += (t & ltype_structure) != 0;
  }
  for (int l : file_order)
    if ((m_.ltype[l] & ltype_breakpoint) && (m_.ltype[l] & ltype_erodible)) m_.bplink[l] = ++m_.num_erodible_bp_links;
  if (numstructs_sum_ != m_.num_structures)
    return refuse(name_,
                  "\nThe sum of NUMSTRUCTS arguments is %d, while the total number\n"
                  "of hydraulic structure element cards (e.g. WEIR, ROUND_CULVERT,\n"
                  "etc.) is %d.  This inconstency is intolerable.  Check your channel\n"
                  "input file.  Program terminated.\n",
                  numstructs_sum_, m_.num_structures);
  if (structs > 0) {
    m_.struct_range.assign(static_cast<size_t>(m_.chan_link_extent) + 1, std::array<int32_t, 3>{0, 10000, 0});
    m_.structures.assign(static_cast<size_t>(m_.num_structures) + 1, hydraulic_structure());
    element_link_.assign(static_cast<size_t>(m_.num_structures) + 1, 0);
  }
  if (m_.num_erodible_bp_links > 0) {
    const size_t n = static_cast<size_t>(m_.num_erodible_bp_links + 1) * m_.chan_node_extent;
    m_.max_yp.assign(n, 0.0);
    m_.ch_sand_vol0.assign(n, 0.0);
  }
  if (loud_) {
    message_out("\n\nChannel input data:\n");
    message_out("  max. number of u.s. dependencies:      %d\n", max_upstream_);
    message_out("  number of trapezoidal links:           %d\n", trap);
    message_out("    num w/ subsurface attribute:           %d\n", trap_sub);
    message_out("    num w/ erodible attribute:             %d\n", trap_erode);
    message_out("  number of breakpoint links:            %d\n", bp);
    message_out("    num w/ subsurface attribute:           %d\n", bp_sub);
    message_out("    num w/ erodible attribute:             %d\n", bp_erode);
    message_out("    max number of xsec in any bp link:     %d\n", max_sections_);
    message_out("    max number of xsec pairs:              %d\n", m_.max_npairs);
    message_out("  number of lake links:                  %d\n", lakes);
    message_out("  number of hydraulic structure links:   %d\n", structs);
    message_out("    total no. of hydr. structure elements: %d\n", m_.num_structures);
    message_out("  number of groundwater links:           %d\n", k_river_links_);
  }
  if (max_upstream_ > max_upstream_warning) {
    const std::string text = format_text(
        "Warning:  Maximum number of upstream dependencies is very high\n"
        "in the read_chan_input subroutine was equal to %d, which is, frankly, a\n",
        max_upstream_);
    report_at_once(text, 4000);
  }
  if (connect_cards_ != m_.nlinks)
    return refuse(name_,
                  "Your channel input file contains %d links, and %d CONNECT cards\n"
                  "These two numbers must be equal.  Therefore, you have a major \n"
                  "problem with your channel input file.  PLUVO cannot proceed.\n"
                  "program terminated.\n",
                  m_.nlinks, connect_cards_);
  return true;
}

// What each link needs before its nodes are read.
bool chan_reader::check_links() {
  for (int l = 1; l <= m_.nlinks; ++l) {
    const int t = m_.ltype[l];
    if (!typed_[l])
      return refuse(name_, "Error in the channel input file %s: link %d has no type card (TRAPEZOID, BREAKPOINT, LAKE or STRUCTURE and their variants).\n",
                    name_.c_str(), l);
    if (m_.nx1[l] < 0 || m_.nx1[l] > m_.max_nodes)
      return refuse(name_, "Error in the channel input file %s: NODES %d of link %d is outside 0..%d (MAXNODES).\n",
                    name_.c_str(), m_.nx1[l], l, m_.max_nodes);
    if (!is_channel_link(t)) continue;
    // One end node leaves no computational node: water routed into the link would vanish.
    if (m_.nx1[l] < 2)
      return refuse(name_, "Error in the channel input file %s: NODES %d of link %d is below 2; a trapezoidal or break-point link needs two end nodes for its one computational node.\n",
                    name_.c_str(), m_.nx1[l], l);
    if (mannings_n_[l] < min_mannings_n) return bad_mannings_n(l, 0, mannings_n_[l]);
    // A subsurface link without its bed conductivity would exchange nothing with the aquifer.
    if ((t & ltype_subsurface) && !has_k_river_[l])
      return refuse(name_, "Error in the channel input file %s: link %d is a subsurface link but gives no K_RIVER (the "
                    "conductivity of its bed, with M_RIVER its thickness).\n",
                    name_.c_str(), l);
    if (!(m_.link_dx[l] > 0.0))
      return refuse(name_, "Error in the channel input file %s: DX %g of link %d is not above 0.\n", name_.c_str(),
                    m_.link_dx[l], l);
  }
  for (int l = 1; l <= m_.nlinks; ++l) {
    if (!is_channel_link(m_.ltype[l]) || m_.nx1[l] >= 3) continue;
    const std::string text = format_text(
        "\nWARNING: When reading the channel input file, link %d:\n"
        "    The number of channel defining end nodes in the link is less than 3 \n"
        "    Which results only 1 computational node in this link.\n"
        "    Consider increasing the number of end nodes to at least 3 \n"
        "\tor removing this link \n",
        l);
    note_console_warning("Stream links with one computational node", text.c_str());
    report_at_once(text, 301);
  }
  return true;
}

bool chan_reader::size_node_arrays() {
  // Break-point tables: one per link, or per interpolated node, then room for every node.
  bool interpolate = false;
  for (int l = 1; l <= m_.nlinks; ++l) interpolate = interpolate || ((m_.ltype[l] & ltype_breakpoint) && npairs_cards_[l] > 1);
  int tables = 0;
  for (int l = 1; l <= m_.nlinks; ++l) {
    const int t = m_.ltype[l];
    if (!(t & ltype_breakpoint) || (t & ltype_trapezoid)) continue;
    if (!interpolate || npairs_cards_[l] <= 1) {
      tables += 1;
    } else if (t & ltype_erodible) {
      tables += std::max(m_.nx1[l], 1);
    } else {
      tables += std::max(last_np_node_[l] - first_np_node_[l] + 1, 1);
    }
  }
  m_.num_xsec_tables = tables * m_.chan_node_extent;
  const size_t slots = static_cast<size_t>(m_.chan_slot_count);
  for (auto* v : {&m_.yp, &m_.qp, &m_.qp_vol, &m_.qp_vol_sed, &m_.bottom, &m_.bankfull_dep, &m_.bel,
                  &m_.lnx, &m_.lny, &m_.sslope, &m_.max_eros})
    v->assign(slots, 0.0);
  if (k_river_links_ > 0 || m_.stream_loss_on) {
    m_.Krb.assign(slots, 0.0);
    m_.Mrb.assign(slots, 0.0);
  }
  if (pointsource_cards_ > 0) m_.stream_pointsource.assign(slots, nullptr);
  // The pumps are read and checked, but no process moves water by them.
  if (pump_cards_ > 0) warn_inert_card(m_, "PUMPTO", "channel pumps of the channel input file", nullptr);
  // The limit bounds what a full node spills onto its cells; no node spills without the switch.
  if (m_.overbank_max_dv_flag && !m_.overbank_flow && !m_.overbank_links_on)
    warn_inert_card(m_, "OVERBANK_MAX_DV", "limit of the water a full node spills onto its cell per step",
                    "without OVERBANK_FLOW (or a link marked OVERBANK)");
  return true;
}

}  // namespace chan_input

using chan_input::chan_reader;

int classify_chan_card(char* line) {
  size_t start = 0;
  while (line[start] == ' ' || line[start] == '\t' || line[start] == '\n') ++start;
  size_t end = start;
  while (line[end] != '\0' && line[end] != ' ' && line[end] != '\t' && line[end] != '\n') ++end;
  std::string word(line + start, end - start);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int code = chan_card_none;
  for (const card_word& w : card_words) {
    if (word == w.word) {
      code = w.code;
      break;
    }
  }
  std::memmove(line, line + end, std::strlen(line + end) + 1);
  return code;
}

void read_chan_input(model_state& m) {
  // Everything the reader counts or sizes starts from nothing, so a second reading of a record
  // gives what the first gave.
  for (int32_t* v : {&m.lake_losses_on, &m.nlinks, &m.og_nlinks, &m.max_nodes, &m.chan_node_extent,
                     &m.chan_link_extent, &m.chan_slot_count, &m.nlakes, &m.lakes_on, &m.num_structures,
                     &m.max_npairs, &m.max_num_interp, &m.num_erodible_bp_links, &m.overbank_links_on,
                     &m.num_xsec_tables, &m.gst_num_cells, &m.gst_max_entries})
    *v = 0;
  m.struct_range.clear();
  m.unknown_channel_cards.clear();
  m.structures.clear();
  m.Krb.clear();
  m.Mrb.clear();
  m.stream_pointsource.clear();
  m.max_yp.clear();
  m.ch_sand_vol0.clear();
  m.Mlake.clear();
  m.calc_loss.clear();
  chan_reader(m).read();
}

}  // namespace pluvo
