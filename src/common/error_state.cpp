/*
 * Turns error codes and free-form messages into log text and into flags that tell the rest of the
 * program whether to stop. A numbered report goes from the code through a table of message forms,
 * whose places are filled from the error record, to the log; a free-form one is formatted first
 * and then takes the same last step. That step runs under one mutex and settles the record's
 * flags: a warning clears the stop flag, other codes leave it set, and two codes are fatal.
 * Nothing here ends the process, so callers have to return and look at the flags themselves.
 */
#include "common/error_state.hpp"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "common/checked_file.hpp"
#include "common/console.hpp"

namespace pluvo {

// The record shared by report_code and stop_run. After a report that is not fatal its code is back
// at 0 while error_terminate keeps the verdict, so code that wants to know whether the run must
// stop has to test error_terminate and not error_code.
error_state_record error_state;
// Null means that there is no log file; log_stream then hands a null stream to the log writer.
checked_file* error_log_file = nullptr;
// Off by default, so a finished run returns at once; only when it is set does wait_for_key_on_exit
// prompt.
bool pause_on_exit = false;
bool run_stopped_on_error = false;
bool result_write_failed = false;

// Fills the shared record without reporting it. The two numeric arguments are not touched: a
// caller whose message has {arg1} or {arg2} must set error_arg1 and error_arg2 itself before the
// report, or the text shows whatever numbers the record held before.
void set_error(int32_t code, const std::string& kind, const std::string& name) {
  error_state.error_code = code;
  // Set for each code, warnings included; report_locked takes it back for a warning. Between this
  // call and the report the record therefore asks for a stop even if the code is only a warning.
  error_state.error_terminate = 1;
  // An empty kind or name leaves the field as it was, so a caller may fill the fields beforehand
  // and pass only the code. The other side of this is that a text from an earlier error stays in
  // the record until another one replaces it, and a form with that place would show it.
  if (!kind.empty()) error_state.error_file_kind = kind;
  if (!name.empty()) error_state.error_file_name = name;
}

namespace {

// A numbered message's form: {kind}, {name}, {arg1} and {arg2} stand for the record's fields.
struct message_form {
  // The key of the search in error_message_text, which takes the first entry that matches; a code
  // must stay unique, since a second entry with the same one would not be reached.
  int32_t code;
  // Points to a string literal, so the table owns nothing and its texts last as long as the
  // process.
  const char* form;
};

// Entries are found by their code and not by their place, so gaps in the numbering do no harm. The
// words "Error:" and "Warning:" are only text: is_warning decides whether a code stops the run, so
// a new warning needs its code there and, to be counted in the summary, in warning_kind. What
// {kind} and {name} hold differs from form to form: 48 names the output file in {name} and the
// file of points in {kind}, while 49 to 51 have them the other way round.
const message_form message_forms[] = {
    {1, "Error: Can't open file debug.out\n"},
    {2, "Error: You must give the name of a valid PLUVO project file as a command line\n"
        "argument.\n"},
    {3, "Error: The specified project file was not found.\n"},
    {4, "Error: Unable to open {kind} file.\n"
        "  (File: {name})\n"},
    {5, "Error: PLUVO not compiled with PAXL, but PAXL file format specified\n"},
    {6, "Error: You have specified both spatially-varied and uniform Manning roughness\n"
        "using both the ROUGHNESS and MANNING_N project file cards.  Only one of\n"
        "these may be specified.  Select only one option.\n"},
    {7, "Error: You have specified both the Penman Montieth and Deardorff\n"
        "evapo-transpiration calculation methods.  Only one may be \n"
        "specified for long-term simulations.  Select only one method.\n"},
    {8, "Error: You have specified two of either the Surface Airways, SAMSON, or KAL\n"
        "hydromet. file input type.  Only one file type may be specified for GINT-\n"
        "term simulations.  Select only one method.  Check your project file.\n"},
    {9, "Error: You have specified neither the Penman Montieth or Deardorff\n"
        "evapo-transpiration calculation methods.  One method must be \n"
        "specified for long-term simulations.  Select only one method.\n"},
    {10, "Error: You have specified both a rain gage file, and uniform rainfall\n"
         "options.  These options are mutually exclusive.  Please select\n"
         "only one option.\n"},
    {11, "Error: You have an error in your input due to one of the following:\n"
         "\n"
         " - You have not specified a precipitation card in your project file.\n"
         "   One of either PRECIP_UNIF or PRECIP_FILE must be specified.\n"
         "   The PRECIP_FILE card must be followed by the name of the precipitation\n"
         "   input data file.  If PRECIP_UNIF is specified, then the RAIN_DURATION\n"
         "   and RAIN_INTENSITY cards must also be given, followed by the proper values\n"
         " - You have specified spatially-uniform rainfall with either a zero\n"
         "   rate or duration.  Please check that your rain rate in mm/h or\n"
         "   rain duration in minutes are both non-zero.\n"},
    {12, "Error: The number of X-windows plot ordinates {arg1} is greater than the dimension of the array {arg2}\n"},
    {13, "Error: The project file specifies X-Windows plotting, but does not specify what to plot.\n"
         "You must include one or more of the following cards: XRAIN, XDEPTH, or XINFDEP\n"},
    {14, "Warning: X-Windows Graphics Warning:\n"
         "The project file specifies X-Windows plotting of channel flow depth, but does\n"
         "not specify a channel routing method card.  This plotting routine\n"
         "can only plot channel flow depth when using channel routing.  Plotting of\n"
         "channel flow depth disabled.\n"
         "You must include the one of the following cards: CHAN_EXPLIC to enable\n"
         "plotting of channel flow depth in an X-window.\n"
         "\n"},
    {15, "Error: The project file specifies X-Windows plotting, but does not specify how often to plot.\n"
         "You must include the following card: X_FREQ  N, where N is the plotting frequency.\n"},
    {16, "Warning: X-Windows Graphics Warning:\n"
         "The project file specifies X-Windows plotting of infiltrated depth, but does\n"
         "not specify an infiltration method card.  This plotting routine\n"
         "currently only plots infiltrated depth when using the Green & Ampt or\n"
         "Green & Ampt with redistribution methods.  Plotting of infiltrated depth\n"
         "disabled.\n"
         "You must include the one of the following cards: INF_REDIST or GREEN_AMPT\n"
         "to enable plotting of infiltrated depth in an X-window.\n"
         "\n"},
    {17, "X-Windows Graphics Warning:\n"
         "The project file specifies X-Windows plotting of soil surface moisture, but\n"
         "does not specify an infiltration method card.  This plotting routine\n"
         "currently plots soil surface water content when using the Green & Ampt,\n"
         "Green & Ampt with redistribution or Richards Equation.  Plotting of soil\n"
         "surface water content disabled.\n"
         "You must include the one of the following cards: INF_REDIST, GREEN_AMPT\n"
         "or INF_RICHARDS to enable plotting of surface water content in an X-window.\n"
         "\n"},
    {18, "Error: The project file specifies both plotting of cumulative infiltrated depth via the\n"
         "XINFDEP card and plotting of soil surface water content via the XSURF card.\n"
         "Only one of the cards may be present in the project, because they are drawn\n"
         "in the same region of the X-Window.  Remove one of the cards.\n"},
    {19, "Error: Either your XWIN_WIDTH is less than 750 or XWIN_HEIGHT is less than 500 pixels.\n"
         "These are the minimum values that allow legible plotting in the X-Window.  Make\n"
         "the values in your project file at least as large as these lower limits.\n"
         "Advanced apologies to those executing this program on a Palm Pilot.\n"},
    {20, "Error: For long-term simulations, you must specify the redistribution form\n"
         "of the Green and Ampt infiltration equation.  Redistribution requires\n"
         "values of pore distribution index and residual saturation in addition\n"
         "to the 4 standard Green and Ampt parameters (hydraulic conductivity,\n"
         "capillary head, porosity, and initial soil moisture content).\n"
         "\n"
         "Change the infiltration option to Green & Ampt with redistribution\n"
         "and specify the 6 required parameters.\n"},
    {21, "Error: Albedo values not specified for long term simulation. Check project file.\n"},
    {22, "Error: Vegetation height values not specified for Penman-Montieth long term simulation.\n"
         " Check project file.\n"},
    {23, "Error: Transmission coeff. values not specified for Penman-Montieth long term simulation.\n"
         " Check project file.\n"},
    {24, "Error: tomatal resistance values not specified for Penman-Montieth long term simulation.\n"
         " Check project file.\n"},
    {25, "Error: Wilting point values not specified for Penman-Montieth long term simulation.\n"
         " Check project file.\n"},
    {32, "Error: Groundwater cell vertical grid size not specified in project file.\n"
         "If you are simulating the influence of the water table on Richards\n"
         "equation, you must put the AQUIFER_DELTA_Z card in the project file.\n"},
    {34, "Error: Both the drain and backwater channel initialization methods have been\n"
         "selected.  Only one method may be specified. \n"},
    {35, "Error: Preissmann implicit channel routing is not supported by PLUVO.\n"
         "Select explicit channel routing method. \n"},
    {36, "Error: Both the implicit and explicit channel routing methods have been\n"
         "selected.  Only one method may be specified. \n"},
    {37, "Error: Both the explicit and mesh channel routing methods have been\n"
         "selected.  Only one method may be specified.  Program terminated\n"},
    {38, "You have specified both spatially-varied and uniform porosity for\n"
         "groundwater soil using both the gw_unif_porosity and gw_porosity_map\n"
         "project file cards. Only one of these may be specified.\n"
         "Select only one option.\n"},
    {39, "Warning: You have specified neither spatially-varied, uniform, or mapping table porosity for\n"
         "groundwater soil without using both the gw_unif_porosity and\n"
         "gw_porosity_map project file cards. Groundwater porosities will be the.\n"
         "same as those in the last layer of your soil input table.\n"},
    {40, "You have specified both spatially-varied and uniform hydraulic\n"
         "conductivity for groundwater soil using both the gw_unif_hycond and\n"
         "gw_hycond_map project file cards. Only one of these may be specified.\n"
         "Select only one option.\n"},
    {41, "Warning: You have specified neither spatially-varied, uniform, or mapping table hydraulic \n"
         "conductivity for groundwater soil without using both the gw_unif_hycond\n"
         "and gw_hycond_map project file cards. Groundwater hydraulic conductivies \n"
         "will be taken from the soil input table.\n"},
    {42, "Error: You have specified both groundwater routing and Sacramento soil moisture\n"
         "accounting.  These two methods are mutually-exclusive.  Use one or the other.\n"},
    {43, "Error: You have specified that PLUVO is being run within QIR, but you did\n"
         "not specify the model(s) that are being co-run.  The present options are:\n"
         "OMBA.  If you want to run with OMBA for instance, you must place the OMBA\n"
         "project file card in the project file. \n"},
    {44, "Error: PLUVO is running within QIR in event mode.  The QIR_EVENT_NUM card\n"
         "was placed in the PLUVO project file without an argument.  The\n"
         "QIR_EVENT_NUM card must be followed by a GINT int argument that specifies\n"
         "the event number to be simulated.  If 'QIR_EVENT_NUM 0' is specified,\n"
         "then PLUVO writes out all available precip. events into the file named\n"
         "QIR_PRECIP.SUM, and terminates.  If the QIR_EVENT_NUM argument is greater than\n"
         "0, then that particular event is simulated.  Check the project file. \n"},
    {45, "Error: Groundwater simulations in PLUVO within the QIR environment\n"
         "are not yet supported. \n"},
    {46, "Error: You have specified that PLUVO is being run with OMBA, but you did\n"
         "not specify that PLUVO is being run within the QIR environment.\n"
         "PLUVO only runs with OMBA in the QIR environment.  You must place the\n"
         "QIR project file card in the project file, and pay close attention to\n"
         "start-up conditions. (e.g. QIR_EVENT_NUM card). \n"},
    {47, "Error: Unable to open PAXL data source {kind}, {name}.\n"},
    {48, "Error: Can't open theta location output file: {name}\n"
         "You specify the name of the output file which will contain the soil moisture\n"
         "ordinates at the points specified in the file {kind}\n"
         "This is done by using the OUT_THETA_LOCATION card in the project file.\n"},
    {49, "Error: Can't open concentration location output file: {kind}\n"
         "You specify the name of the output file which will contain the concentration\n"
         "ordinates at the points specified in the file {name}\n"
         "This is done by using the OUT_CON_LOCATION card in the project file.\n"},
    {50, "Error: Can't open depth location output file: {kind}\n"
         "You specify the name of the output file which will contain the depth\n"
         "ordinates at the points specified in the file {name}\n"
         "This is done by using the OUT_DEP_LOCATION card in the project file.\n"},
    {51, "Error: Can't open hydrograph location output file: {kind}\n"
         "You specify the name of the output file which will contain the hydrograph\n"
         "ordinates at the points specified in the file {name}\n"
         "This is done by using the OUT_HYD_LOCATION card in the project file.\n"},
    {52, "Error: Time step is 0 seconds.\n"},
    {53, "Error: Time step is greater than 60 seconds.\n"},
    {54, "Error: The time step ({arg1}) must be evenly divisible into 60 seconds.\n"},
    {55, "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n"},
    {56, "Error: Outlet slope not specified, is zero, or is negative.\n"},
    {57, "Error: Latitude and longitude of basin centroid required for long-term simulations.\n"
         "Specify these in the project file using keywords 'latitude' and 'longitude'\n"},
    {58, "Error: GMT time offset required for long-term simulations.\n"
         "Specify the offset in the project file using keyword 'GMT'\n"},
    {59, "Error: Can't open output file: {name}\n"},
    {60, "Error: Unable to open the PAXL file {name} for output.\n"},
    {61, "Error: Unable to open output data set group {name} for writing in the grid {kind} of the PAXL file."},
    {62, "Error: Unable to create {name} map in the PAXL file\n"},
    {63, "Error: Unable to open output data set group {name} for writing in the stream {kind} of the PAXL file."},
    {64, "Unable to open Mapping Table file: {name}\n"},
    {65, "Unable to open index file {name}\n"},
    {66, "Problem reading mapping table file -- no entries found in table {kind} (NUM_IDS is 0)\n"},
    {67, "There is a problem with the wetlands index map.  It contains\n"
         "{arg1} ID's, while the mapping table file contains {arg2} ID's.\n"
         "The index map and mapping table file must have the same number\n"
         "of ID's. \n"},
    {68, "The number of wetland ids specified in the master table file \n"
         "is over 300!  This is highly unusual.  I'm bombing... in a   \n"
         "dazed and confused state.  So many wetlands!\n"},
    {69, "Error reading the contaminant transport tables in the mapping table file.\n"},
    {70, "Unexpected end of file in file: {name}\n"},
    {71, "Index ID exceeds table limit, file: {name} [row {arg1}:col {arg2}]\n"},
    {72, "Incorrect number of rows and columns in map: {name}\n"},
    {73, "Incorrect number of rows in map: {name}\n"},
    {74, "Incorrect number of columns in map: {name}\n"},
    {75, "Error: There were {arg1} errors trying to open the nutrient output files.\n"
         "The last error was: unable to open nutrient output file {name}.\n"},
    {76, "Error: unable to open the aquatic environment file {name}.\n"},
    {77, "Error: The header for the aquatic environment file is invalid or does not match \n"
         " the current version. \n"
         " The aquatic environment file specified is: {name}\n"
         " The header should be : {kind}"},
    {78, "Error: An index [{arg1}] in the aquatic environment table is greater than the\n"
         "number of IDs specified [{arg2}]\n"},
    {79, "Error: The NUTRIENTS card in the project file must be specified before the {kind} card\n"},
    {80, "Error: Unable to open the nutrient file {name}\n"},
    {81, "Error: Unable to open the overland Aquatic Environment map.\n"},
    {82, "Error: Unable to open the nutrient summary file\n"},
    {83, "Error: Unable to open the overland pump file\n"},
    {84, "Error: The OV_BOUNDARY card has been specified in the project file but the \n"
         "       OVERLAND_BOUNDARY table was not found...\n"},
    {85, "Error: Incorrect usage of the RATING_CURVE card. It should be STRUCTTYPE RATING_CURVE \"elev series name\"\n"
         "The elevation series is missing\n"},
    {86, "Error: The elevation series for a RATING_CURVE card is not found. Make sure that the elevation series\n"
         " file is in the project file before the channel input file and that the elevation series is defined."},
    {87, "Error: Incorrect usage of the SCHEDULED_RELEASE card. It should be STRUCTTYPE SCHEDULED_RELEASE \"time series name\"\n"
         "The time series is missing\n"},
    {88, "Error: The time series for a SCHEDULED_RELEASE card is not found. Make sure that the time series\n"
         " file is in the project file before the channel input file and that the time series is defined."},
    {89, "Error: Incorrect usage of the RULE_CURVE card. It should be STRUCTTYPE RULE_CURVE \"elev series name\"\n"
         "The elevation series is missing\n"},
    {90, "Error: The elevation series for a RULE_CURVE card is not found. Make sure that the elevation series\n"
         " file is in the project file before the channel input file and that the elevation series is defined."},
    {91, "Error: The number of sediments specified in the SEDIMENTS table is {arg1} while the number of sediments \n"
         "specified in the SED_EROS_PROPS table is {arg2}. The values must match.\n"},
    {92, "Error: Sediment transport specified but sediments table missing in the .cmt file.\n"},
    {93, "Error: Unable to read the soil erosion properties table from mapping table file\n"},
    {94, "Error: 0.0 values for roughness found. Check the roughness map/table\n"},
    {95, "Warning: There are no segments in the Q4 segment map.\n"},
    {96, "Warning: The PLUVO to Q4 internal segment flux option is turned on\n"
         "But there are no segments in the Q4 segment map or in the link-node to segment file.\n"},
    {97, "Error: In the Q4 internal stream flux to segment file, some link/node pairs \n"
         "refer to a segment of 0 or a segment that is not in the segment map file.\n"},
    {98, "Error: Unable to open the Q4 internal flux output file [{name}].\n"},
    {99, "Too many super-junctions (>1000!) in superlink.  Your network is too large.\n"},
    {100, "Too many nodes (>50!) in one link in superlink.  Your network is too large.\n"},
    {101, "Too many superlinks (>1000!) in superlink.  Your network is too large.\n"},
    {102, "Error in creating radar mapping to grid.\n"},
    {103, "Error: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. \n"},
    {104, "Error: unable to read value for CALIB_OBJ_FUNC. Please provide one of RMSE, HMLE. \n"},
    {105, "Error: Calibration is turned on but one or more values for CALIB_COMP_DATA, CALIB_OBJ_FUNC are invalid.\n"},
    {106, "Error: Unable to calibration observed data file (CALIB_OBS_DATA) : {name}.\n"},
    {107, "Error: Invalid header line in the observed data file. Should be OBS_DATA_FILE.\n"},
    {108, "Error: Invalid NUM_LOCATIONS line in the observed data file. \n"
          "It should be the second line in the file.\n"},
    {109, "Error: Invalid NUM_DATA_POINTS line in the observed data file. \n"
          "It should be the third line in the file.\n"},
    {110, "Error: The number of output locations in the observed data file \n"
          "does not match the number of output locations in the outlet \n"
          "hydrograph file.\n"},
    {111, "Error: Invalid data line in the observed data file. Check file.\n"},
    {112, "Error: More event/daily values in the observed data file than specified by the NUM_DATA_POINTS value. Check file.\n"},
    {113, "Error: A location number is not valid in the observed data file. Check file.\n"},
    {114, "Error: Reached end of observed data file before finding all of the data values. Check file.\n"},
    {115, "Unable to open stream map file {name}\n"},
    {116, "Stream map file does not use correct header (file: {name})\n"},
    {117, "NLINKS or MAXNODES card in stream map file does not match channel input file (file: {name})\n"},
    {118, "Error reading data from stream map file. Check to make sure that the correct number of \n"
          "data points exist for each link. (file: {name})\n"},
    {119, "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Grid): {kind}\n"},
    {120, "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Stream): {kind}\n"},
    {121, "Error: Unable to open the stream Aquatic Environment map.\n"},
    {122, "no convergence in culvert critical depth routine\n"},
    {123, "arch culverts not yet supported in subroutine crit_calc() \n"},
    {124, "Root must be bracketed in ZBRENT\n"},
    {125, "Error: The number of contaminants is not a positive value.\n"},
    {126, "Error: the mapping table for the groundwater table is not set up correctly. Check index map file names.\n"},
    {127, "Error: Stream head boundary time series ({kind}) can not be found. Check project file.\n"},
    {128, "You are trying to simulate TVX soil dynamics without specifying a soil bulk density table.\n"},
    {130, "Error: unable to open the nutrient summary file.\n"},
    {131, "Error: Pipe invert must be above the bottom of the aquifer\n"},
    {132, "You are trying to simulate Richards' Equation soil dynamics but without using a valid soil type index map.\n"
          "Index map filename = {name}\n"},
    {133, "Error: NaN error in groundwater tile exchange\n"},
    {134, "PLUVO crashed during an update of Superlink, Check your Superlink/Supernode network/numbering {name}\n"},
    {135, "Error: observed data file improperly formatted.\n"},
    {136, "You are trying to simulate MLGA soil dynamics but without using a valid soil type index map.\n"
          "Index map filename = {name}\n"},
    {138, "Error: This version of PLUVO does not offer what was asked:\n"
          "{name}Remove these from the project file.  Nothing was run.\n"},
    {139, "Error: SOIL_CON_TRANS needs OV_CON_TRANS: the constituents of the soil are set up and fed by the overland transport.\n"
          "Add OV_CON_TRANS or remove SOIL_CON_TRANS.\n"},
    {140, "Error: SOIL_CON_TRANS cannot follow INF_RICHARDS: the soil constituent layers take their thickness, porosity and water from GREEN_AMPT, INF_REDIST or INF_LAYERED_SOIL,\n"
          "and Richards' columns keep none of these.  Use one of those schemes or remove SOIL_CON_TRANS.\n"},
    {141, "Error: GW_SIMULATION needs {name}.\n"
          "The aquifer starts from the WATER_TABLE and AQUIFER_BOTTOM maps and moves with the water that soil-moisture\n"
          "accounting (INF_REDIST, INF_LAYERED_SOIL) or Richards' columns (INF_RICHARDS) pass down to it.\n"
          "Add them or remove GW_SIMULATION.\n"},
    {200, "Program termanated due to invalid channel input file {name}\n"},
    {300, "Program termanated due to NaN in the non-SUPERLINK drain system {name}\n"},
};

// The fields are copied as they are: only the constant form is read for its fields' places.
std::string fill_message_form(const char* form, const error_state_record& state) {
  // Both numbers are turned into text up front, whether or not the form uses them, because the
  // table below holds references: these strings must live until the text is complete.
  const std::string arg1 = std::to_string(state.error_arg1);
  const std::string arg2 = std::to_string(state.error_arg2);
  // Pairs each place with the text that replaces it. The values are references into the record and
  // to the two strings above, so nothing is copied until it is appended. A new place needs an
  // entry here; without one its braces and letters would appear in the message as they are.
  const struct {
    std::string_view place;
    const std::string& value;
  } fields[] = {{"{kind}", state.error_file_kind}, {"{name}", state.error_file_name},
                {"{arg1}", arg1}, {"{arg2}", arg2}};
  std::string text;
  std::string_view rest(form);
  // Walks the form from left to right, each turn taking either one whole place or one character
  // off the front, so the loop must end. For code 71 with name "soil.idx", arg1 12 and arg2 7, the
  // part "{name} [row {arg1}:col {arg2}]" becomes "soil.idx [row 12:col 7]".
  while (!rest.empty()) {
    bool filled = false;
    for (const auto& f : fields)
      if (rest.starts_with(f.place)) {
        // The value goes straight to the output and is not scanned again. A file name that itself
        // contains "{kind}" is thus printed with those characters and does not pull in another
        // field.
        text += f.value;
        rest.remove_prefix(f.place.size());
        filled = true;
        // Ends the search, since the front of rest has changed: going on would test the remaining
        // places against the next piece of the form within the same turn.
        break;
      }
    if (!filled) {
      // An ordinary character, or a brace that begins none of the four places, is kept as it is; a
      // misspelt place therefore shows up in the message and raises no error.
      text += rest.front();
      rest.remove_prefix(1);
    }
  }
  return text;
}

}  // namespace

// Builds the text only: it neither writes to the log nor changes the record, so it can be called
// for a record that has not been reported yet. The search goes through the table from the top,
// which is cheap enough for something that happens once per report.
std::string error_message_text(const error_state_record& state) {
  for (const message_form& m : message_forms)
    if (m.code == state.error_code) return fill_message_form(m.form, state);
  // A code without a form yields an empty text. That is the normal course for 4000, which stop_run
  // uses after it has written its own message, and for 301, whose text comes from its caller.
  return std::string();
}

// The usual way to raise a numbered message: fills the shared record and reports it at once. On
// return a warning has left error_terminate at 0, while any other positive code has left it at 1.
// For example, code 55 lets the run go on with its default, and code 59 with the name of an output
// file logs that it can't be opened and leaves the stop flag set.
void report_code(int32_t code, const std::string& kind, const std::string& name) {
  set_error(code, kind, name);
  report_error(error_state);
}

std::FILE* log_stream() { return error_log_file ? error_log_file->stream : nullptr; }

namespace {

// The one place that separates warnings from errors; a code that is missing here stops the run
// whatever its text says. Code 39 is listed, so its report ends with error_terminate 0; code 38,
// about the same groundwater porosity, is not, and ends with 1.
bool is_warning(int32_t code) {
  switch (code) {
    case 14: case 16: case 17: case 39: case 41: case 55: case 95: case 96: case 301:
      return true;
    default:
      return false;
  }
}

// The kind under which the summary counts a numbered warning (301's text is its caller's, who
// counts it).
const char* warning_kind(int32_t code) {
  switch (code) {
    // Three codes share one kind, so the summary can group them under a single heading although
    // each has its own text in the log.
    case 14: case 16: case 17: return "X-Windows plots disabled";
    case 39: return "No groundwater porosity, the soil table's last layer taken";
    case 41: return "No groundwater conductivity, the soil table's taken";
    case 55: return "No HYD_FREQ, hydrographs every hour";
    case 95: return "No segments in the Q4 segment map";
    case 96: return "Q4 segment fluxes without segments";
    // Null tells report_locked not to count the code. A warning added to is_warning but not here
    // would still be logged and still let the run go on, but would be absent from the summary.
    default: return nullptr;
  }
}

// Reports may come from worker threads of a parallel loop; each must print whole.
std::mutex report_mutex;

}  // namespace

namespace {

// The common last step of numbered and free-form reports. The caller must already hold
// report_mutex, since nothing is locked here. It writes the text for a positive code, settles
// error_terminate and error_fatal, and then either announces the end of the run or clears the code
// so that the record is ready for the next report. It works on the record it is given, which need
// not be the shared one.
void report_locked(error_state_record& state) {
  const int32_t code = state.error_code;
  // With a code of 0 or less nothing is logged and no flag changes, but the test for a fatal end
  // below still applies to flags that are already set.
  if (code > 0) {
    // Written before the text to set it off from earlier output. For stop_run, whose own text is
    // already in the log, it becomes a newline after the message.
    write_log_message(log_stream(), "\n");
    // A caller may hand report_error a record that was filled by hand, without set_error, so the
    // flag is set here as well.
    state.error_terminate = 1;
    const std::string text = error_message_text(state);
    write_log_message(log_stream(), text.c_str());
    // Comes after the assignment above and undoes it: for a warning the order 1, then 0 is what
    // lets the run go on. Swapped, every warning would stop it.
    if (is_warning(code)) state.error_terminate = 0;
    // Counts the warning under its kind and passes the filled text along. The second test keeps
    // out 301, which is a warning but has no kind, because its caller does the counting.
    if (is_warning(code) && warning_kind(code)) note_console_warning(warning_kind(code), text.c_str());
    // Only these two codes raise the fatal flag, and nothing here lowers it again. A later error
    // reported with the same record therefore also takes the fatal path below, even if its own
    // code is not one of them.
    if (code == 200 || code == 300) state.error_fatal = 1;
  }
  // Both flags are needed: an ordinary error has only error_terminate, is logged and leaves the
  // ending to the caller. On this path the function returns early, so error_code keeps its value,
  // for example 200 after a bad channel input file, and can still be read afterwards.
  if (state.error_terminate && state.error_fatal) {
    std::fputs("PLUVO Terminated.\n", stdout);
    // Pushes the line out before a possible wait for a key; a buffered stdout could otherwise hold
    // it back until after the key press.
    std::fflush(stdout);
    // Runs while report_mutex is still held, so reports from other threads wait until the key has
    // been pressed.
    wait_for_key_on_exit();
    return;
  }
  // Clears only the code, so that reporting the record again does not repeat the message.
  // error_terminate, error_fatal and the texts stay, and the caller reads the outcome from the
  // flags.
  state.error_code = 0;
}

}  // namespace

// The locked entry for a record of the caller's choice. It must not be called by code that already
// holds report_mutex: a std::mutex cannot be taken twice by the same thread, which is why stop_run
// calls report_locked directly.
void report_error(error_state_record& state) {
  std::lock_guard<std::mutex> lock(report_mutex);
  report_locked(state);
}

// Logs a message in printf style and asks for the run to stop. Despite its name it returns to the
// caller, which has to leave its work itself, as the series reader does by returning false and the
// lookups by answering 0. Afterwards the shared record has error_terminate 1 and, unless
// error_fatal was already set, error_code 0. The arguments must match the format, as for printf.
void stop_run(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  // The size limit keeps the text within the buffer: a longer message, say one that quotes a very
  // long input line, is cut to 4095 characters and the terminating null. Formatting comes before
  // the lock, as each thread has its own buffer, so the mutex is held only for the output and the
  // shared record.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Taken before the message is written and kept until the record is settled, so that another
  // thread's report can't come between the text and its flags.
  std::lock_guard<std::mutex> lock(report_mutex);
  write_log_message(log_stream(), text);
  // A positive code that has no form and is no warning: report_locked adds only an empty text
  // after its newline, leaves error_terminate at 1 and counts nothing. Giving 4000 an entry in the
  // table would print a second message after each free-form one.
  error_state.error_code = 4000;
  error_state.error_terminate = 1;
  // Goes to the unlocked step because the lock is already held here.
  report_locked(error_state);
}

// Called at the end of a fatal report, and open to other callers that are about to leave the
// program. It returns without a sound unless pause_on_exit is set.
void wait_for_key_on_exit() {
  if (!pause_on_exit) return;
  // Goes to stderr, which is not fully buffered, so the prompt is visible before the wait begins.
  // It is printed even when standard input is no terminal; only the wait itself is then left out.
  std::fputs("Program terminated.  Hit any key to continue.\n", stderr);
  // Unattended runs never block.
  if (isatty(fileno(stdin))) std::getchar();
}

}  // namespace pluvo
