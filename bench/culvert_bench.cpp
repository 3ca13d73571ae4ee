// Round culverts as the channel router meets them in every Courant sub-step.
// - bm_round_culvert_inlet_control: one culv_flow call under inlet control, headwaters swept over
//   the barrel's lower rise: a Brent search for the flow whose critical depth leaves the head's
//   energy, each of its ten or so trials a critical depth. One iteration is one call.
// - bm_culvert_event: a whole hour's event on six cells of 10 m, a stream link into a structure
//   link into the outlet link, run twice per iteration through the project file: once with a
//   round culvert (0.5 m) as the structure, once with a weir. The stream above the structure stays
//   shallow, so the router runs near its least sub-step (some two million sub-steps an hour),
//   every one asking the culvert for its flow twice. Reports both times and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "channel/channel_routines.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"  // set_thread_count
#include "project_files.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"

namespace {

using namespace pluvo;

void bm_round_culvert_inlet_control(benchmark::State& state) {
  hydraulic_structure c;
  c.structtype = 3;  // round
  c.length = 10.0;
  c.upinvert = 9.95;
  c.downinvert = 9.9;
  c.inlet_disch_coeff = 0.9;
  c.rev_flow_disch_coeff = 0.8;
  c.rough_coeff = 0.013;
  c.size1 = 0.5;
  const std::vector<hydraulic_structure> s{hydraulic_structure(), c};
  int k = 0;
  for (auto _ : state) {
    const double head = 9.96 + 0.005 * double(k++ % 100);  // 1 cm to 51 cm above the invert
    double q = 0.0, rise = 0.0, area = 0.0;
    culv_flow(s, 1, head, 9.9, q, rise, area);
    benchmark::DoNotOptimize(q);
  }
  state.counters["calls_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(bm_round_culvert_inlet_control)->Unit(benchmark::kNanosecond);

// The event's project in folder dir, with the structure given.
bool write_event(const std::string& dir, const char* structure) {
  using pluvo::bench::write_text;
  const std::string header = "north: 30\nsouth: 10\neast: 30\nwest: 0\nrows: 2\ncols: 3\n";
  const std::string network =
      std::string("PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 3\nMAXNODES 3\n"
                  "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n"
                  "LINK 1\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\nNODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\n"
                  "BANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.15\nNODE 3\nELEV 10.1\n"
                  "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\n") +
      structure +
      "LINK 3\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\nNODE 1\nELEV 10.0\nXSEC\nBOTTOM_WIDTH 3\n"
      "BANKFULL_DEPTH 1\nSIDE_SLOPE 2\nNODE 2\nELEV 9.95\nNODE 3\nELEV 9.9\n";
  const char* stream =
      "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 1 1\nNUMNODES 2\nLINKNODE 1 1 0.5\nLINKNODE 1 2 0.5\n"
      "CELLIJ 1 3\nNUMNODES 2\nLINKNODE 3 1 0.5\nLINKNODE 3 2 0.5\n";
  const char* cards =
      "PLUVOPROJECT\nWATERSHED_MASK w.msk\nELEVATION w.ele\nGRIDSIZE 10\nROWS 2\nCOLS 3\nOUTROW 1\nOUTCOL 3\n"
      "OUTSLOPE 0.01\nTIMESTEP 10\nTOT_TIME 60\nOVERTYPE 1\nMANNING_N 0.03\nPRECIP_UNIF\nRAIN_INTENSITY 36\n"
      "RAIN_DURATION 10\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nHYD_FREQ 1\nMAP_FREQ 60\nSUMMARY w.sum\n"
      "OUTLET_HYDRO w.hyd\nCHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nSUPER_QUIET\n";
  return write_text(dir + "/w.msk", header + "1 1 1\n1 1 1\n") &&
         write_text(dir + "/w.ele", header + "10.2 10.1 10.0\n10.2 10.1 10.05\n") &&
         write_text(dir + "/c.chn", network) && write_text(dir + "/c.stm", stream) && write_text(dir + "/w.prj", cards);
}

// Seconds of wall time for one run of the project in dir; negative when it stopped on an error.
double timed_run(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) return -1.0;
  const auto start = std::chrono::steady_clock::now();
  run_pluvo("w.prj", nullptr, "w.prj");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool stopped = run_stopped_on_error;
  run_stopped_on_error = false;
  error_state = error_state_record();
  return stopped ? -1.0 : seconds;
}

void bm_culvert_event(benchmark::State& state) {
  char base[] = "/tmp/culvert_event_XXXXXX";
  if (!mkdtemp(base)) {
    state.SkipWithError("cannot make a scratch folder");
    return;
  }
  const std::string culvert = std::string(base) + "/culvert", weir = std::string(base) + "/weir";
  char here[4096];
  if (!getcwd(here, sizeof here) || system(("mkdir -p " + culvert + " " + weir).c_str()) != 0 ||
      !write_event(culvert, "STRUCTTYPE ROUND_CULVERT\nLENGTH 10\nDIAMETER 0.5\nUPINVERT 10.1\nDOWNINVERT 10.0\n"
                            "INLET_DISCH_COEFF 0.9\nREV_FLOW_DISCH_COEFF 0.8\nROUGH_COEFF 0.013\n") ||
      !write_event(weir, "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 10.1\nDISCHARGE_COEFF_FORWARD 0.6\n"
                         "DISCHARGE_COEFF_REVERSE 0.5\n")) {
    state.SkipWithError("cannot write the event");
    return;
  }
  set_thread_count(1);  // six cells run without a team
  double with_culvert = 0.0, with_weir = 0.0;
  for (auto _ : state) {
    // Alternated, so that both see the same load.
    const double w = timed_run(weir), c = timed_run(culvert);
    if (w < 0.0 || c < 0.0) {
      state.SkipWithError("the event stopped on an error");
      break;
    }
    with_weir += w;
    with_culvert += c;
  }
  if (chdir(here) != 0) state.SkipWithError("cannot return to the working folder");
  std::system(("rm -rf " + std::string(base)).c_str());
  const double n = double(state.iterations());
  state.counters["culvert_s"] = with_culvert / n;
  state.counters["weir_s"] = with_weir / n;
  state.counters["ratio"] = with_weir > 0.0 ? with_culvert / with_weir : 0.0;
}

BENCHMARK(bm_culvert_event)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
