// The constituent blocks of each event and dry spell in the run summary: soil, overland, channel
// and lake, dotted lines, with their errors stored back per constituent.
#include <cmath>

#include "common/array_entry.hpp"
#include "common/console.hpp"
#include "output/constituent_books.hpp"

namespace pluvo {

namespace {

using namespace constituent_books;

// ---------------------------------------------------------------- event balances

double event_soil_error(model_state& m, int c) {
  // The soil error sets the opening mass plus gains against the closing mass plus losses, so the
  // two sides are equal when the books close. A constituent with no entry of its own reads the
  // shared default terms instead of running past the end of the vector.
  const terms& t = of(m.event_constituent_terms, c);
  const int type = type_of(m, c);
  double in = t.soil_initial + val(m.event_soil_inflow_mass, c) + t.soil_seep_up;
  // The closing mass stands with the losses. A term added to this error belongs on the side that
  // keeps in equal to out, and under the same flag as its printed line in write_event_soil.
  double out = entry_or_zero(m.soil_mass_final, c) + val(m.event_soil_deep, c);
  if (m.water_table_flag) {
    // The water constituent a soil pool feeds gives its exfiltration; a contaminant, like any
    // constituent outside the table, loses its own.
    const int first = first_nutrient(m), p = c - first;
    // With the first nutrient at 4, constituent 6 has position 2; if the table held 1 there, w
    // would be 5 and that constituent's exfiltration is taken. A negative table entry gives -1 and
    // adds nothing. Constituent 3 has position -1 and keeps its own number. The range test has to
    // come first, because it keeps the table from being read outside its 13 soil pools.
    const int w = p < 0 || p >= 13 ? c : tvx_soil_to_water[p] < 0 ? -1 : first + tvx_soil_to_water[p];
    if (w > 0) out += of(m.event_constituent_terms, w).soil_exfil;
  }
  // Loss and gain by exchange are booked gross, each on its own side, and are not netted first.
  // Decay is added for type 1 alone.
  if ((m.contam_table_on && type == 1) || (m.nutrients && nutrient(type))) {
    if (type == 1) out += val(m.event_soil_decay, c);
    out += val(m.event_soil_exchange_loss, c);
    in += val(m.event_soil_exchange_gain, c);
  }
  // The term is signed: a deposit of 2 raises the inputs by 2, while an erosion of -2 raises the
  // outputs by 2. Both sides thus stay sums of positive amounts.
  if (m.sediment_contam) split(t.soil_sed_exchange, in, out);
  return error_percent(in, out);
}

// Balances the dissolved mass on the land for one span, as opening mass and gains against closing
// mass and losses. The caller stores the result before any block is written, and
// write_event_overland prints it from there.
double event_overland_error(model_state& m, int c) {
  const terms& t = of(m.event_constituent_terms, c);
  const int type = type_of(m, c);
  // Type 3 has no overland block, so its stored error is set to zero rather than left at the
  // figure of an earlier span.
  if (type == 3) return 0.0;
  double in = val(m.event_ov_mass_init, c) + val(m.event_ov_point_mass, c) + val(m.event_ov_precip_mass, c);
  if (m.water_table_flag) in += val(m.event_ov_exfil_mass, c);
  double out = val(m.OV_MASS_FINAL, c) + val(m.event_ov_infil_mass, c);
  if (m.contam_table_on && type == 1) {
    // The decay and uptake arrays are read again in the type 2 branch below. The two branches test
    // different types, so one constituent cannot count them twice.
    out += val(m.event_ov_decay_mass, c);
    // The water's own exchange with the land or soil, booked when its mass changed; the soil
    // books its side only at its own, later, update.
    split(val(m.event_ov_uptake_mass, c), in, out);
  }
  // Mass put back on cells that went negative, and the mass of dried cells left on the land.
  in += val(m.event_ov_neg_mass, c);
  // This term and the refill before it stand outside the type tests, so they count for types 1 and
  // 2 alike. Leaving either out would show a plain transfer as an error.
  out += val(m.event_ov_land_mass, c);
  // The attached mass leaving the outlet leaves the sorbed pools, not the water: the sediment
  // source already carries the water's exchange with them.
  out += m.channel_routing->routes_network ? val(m.event_ov_qlat_mass, c) : val(m.event_ov_mass_out, c);
  if (m.lakes_on) out += t.ov_to_lake;
  // A positive source is mass the water gained from the sediment and a negative one is mass it
  // gave up, hence the split by sign.
  if (m.sediment_contam) split(t.ov_sed_source, in, out);
  if (m.nutrients && type == 2) {
    out += t.ov_tvx_loss;
    in += t.ov_tvx_gain;
    // Unlike the type 1 branch, uptake is added here as it stands and not split by sign, so a
    // negative figure would lower the inputs instead of raising the outputs.
    if (m.soil_con_trans) {
      out += val(m.event_ov_decay_mass, c);
      in += val(m.event_ov_uptake_mass, c);
    }
  }
  return error_percent(in, out);
}

// The streams' attached mass over the span: what it held and took in against what it holds, let
// out and gave the lakes.
double attached_error(const model_state& m, int c, double initial) {
  // Nothing is stored back for the attached mass: write_event_channel calls this as it prints the
  // line and passes the opening mass in, since that comes from the span's openings and not from
  // these terms.
  const terms& t = of(m.event_constituent_terms, c);
  double in = initial + entry_or_zero(m.event_attached_to_chan, c);
  double out = t.attached_out + entry_or_zero(m.chan_attached_final, c);
  if (m.lakes_on) out += entry_or_zero(m.event_chan_lake_sed_contam_mass, c);
  // The exchange is signed for the dissolved side, so it is negated here: an exchange of 4 gained
  // by the water is 4 lost by the attached mass and goes to the outputs.
  split(-t.chan_sed_exchange, in, out);
  return error_percent(in, out);
}

// The span a block's amounts cover: an event, or the dry spell between two.
const char* span_of(bool dry_spell) { return dry_spell ? "dry spell" : "event"; }

// Mass put back on cells that went below zero is booked as an input, so the error line cannot
// show it: beyond a small share of what the land took in otherwise, the transport made mass, and
// the run says so.
void warn_large_refill(const model_state& m, int c, bool dry_spell) {
  const terms& t = of(m.event_constituent_terms, c);
  const double put_back = val(m.event_ov_neg_mass, c);
  // Uptake and the sediment source can have either sign. Their sizes are summed so that a negative
  // one cannot shrink the total and set off the warning by itself.
  const double took_in = val(m.event_ov_mass_init, c) + val(m.event_ov_point_mass, c) + val(m.event_ov_precip_mass, c) +
                         val(m.event_ov_exfil_mass, c) + std::fabs(val(m.event_ov_uptake_mass, c)) +
                         std::fabs(t.ov_sed_source) + t.ov_tvx_gain;
  constexpr double largest_share = 0.001;
  // With 100 kg taken in the limit is 0.1 kg: 0.08 stays quiet and 0.12 warns. With 2 kg the limit
  // is 0.002, but 0.003 still stays quiet, because amounts under 0.005 would print as 0.00. With
  // nothing taken in, 0.005 kg is enough to warn. The negated comparison also returns when a
  // figure is not a number.
  if (!(put_back > largest_share * took_in) || put_back < 0.005) return;
  console_warning("Overland mass put back on cells that went below zero, beyond 0.1 percent of the mass taken in",
                  "Warning: %.2f kg of %s were put back on overland cells that went below zero in the %s, against "
                  "%.2f kg taken in otherwise; the Negative mass line books it as an input, and the transport made "
                  "that mass.\n",
                  put_back, name_of(m, c, false).c_str(), span_of(dry_spell), took_in);
}

// Prints figures already worked out: the error line reads soil_mass_error, so event_soil_error
// must have been stored for this constituent and span beforehand.
void write_event_soil(const model_state& m, std::FILE* f, int c) {
  const terms& t = of(m.event_constituent_terms, c);
  const int type = type_of(m, c);
  // The name comes from the soil pool list, whereas the other blocks take theirs from the water
  // constituents. The same position can carry a different name in each.
  std::fprintf(f, "\n\nSoil Contaminant Transport Summary for %s \n\n", name_of(m, c, true).c_str());
  amount(f, "Initial Mass in Soil Column", t.soil_initial);
  amount(f, "Final Mass in Soil Column", entry_or_zero(m.soil_mass_final, c), 1);
  amount(f, "Mass added by infiltration", val(m.event_soil_inflow_mass, c), 1);
  if (m.water_table_flag) amount(f, "Exfiltration mass loss", t.soil_exfil);
  amount(f, "Mass seepage to water table", val(m.event_soil_deep, c));
  if (m.water_table_flag) amount(f, "Mass seepage from water table", t.soil_seep_up);
  if (type == 1 && m.contam_table_on) {
    amount(f, "Soil decay mass", val(m.event_soil_decay, c));
    amount(f, "Surface water exchange from soil", val(m.event_soil_exchange_loss, c));
    amount(f, "Surface water exchange to soil", val(m.event_soil_exchange_gain, c));
  }
  if (nutrient(type) && m.nutrients) {
    amount(f, "TVX surface water exchange from soil", val(m.event_soil_exchange_loss, c));
    amount(f, "TVX surface water exchange to soil", val(m.event_soil_exchange_gain, c));
  }
  if (m.sediment_contam) amount(f, "Sediment eroded(-)/deposited(+)", t.soil_sed_exchange);
  std::fputc('\n', f);
  fine(f, "Soil mass balance error %", entry_or_zero(m.soil_mass_error, c));
  if (m.soil_static_conc)
    put_line(f, "When using static soil concentrations, mass balance errors represent implied additions to soil top "
                "layer ");
}

void write_event_overland(const model_state& m, std::FILE* f, int c, bool dry_spell, const span_openings& opened) {
  const terms& t = of(m.event_constituent_terms, c);
  const int type = type_of(m, c);
  // The separator is written before the type test, so a type 3 constituent still leaves these
  // blank lines in the summary though it gets no block.
  std::fputs("\n \n", f);
  if (type == 3) return;
  std::fprintf(f, "Overland Contaminant Transport Summary for %s \n", name_of(m, c, false).c_str());
  std::fprintf(f, "Amounts are total mass for %s in (Kg) \n", span_of(dry_spell));
  put_line(f, " ");
  amount(f, "Initial Dissolved Mass on Overland", val(m.event_ov_mass_init, c));
  amount(f, "Final Dissolved Mass on Overland", val(m.OV_MASS_FINAL, c));
  if (m.sediment_contam) {
    amount(f, "Final attached to susp seds", entry_or_zero(m.ov_attached_final, c));
    amount(f, "Final total (attached+dissolved)", entry_or_zero(m.ov_total_final, c));
  }
  std::fputc('\n', f);
  if (m.contam_table_on && !m.soil_con_trans) {
    // The span's own opening load, so that its lines close by themselves.
    amount(f, "Initial undissolved mass", entry_or_zero(opened.land, c));
    amount(f, "Final undissolved mass", val(m.OV_LAND_MASS_FINAL, c));
    std::fputc('\n', f);
  }
  amount(f, "Point source mass gain", val(m.event_ov_point_mass, c));
  if (m.water_table_flag) amount(f, "Exfiltration gain", val(m.event_ov_exfil_mass, c));
  amount(f, "Precipitation gain", val(m.event_ov_precip_mass, c));
  if (type == 1 && m.contam_table_on) amount(f, "Uptake from soil", val(m.event_ov_uptake_mass, c));
  if (type == 2 && m.nutrients && m.soil_con_trans) amount(f, "Uptake from soil (TVX)", val(m.event_ov_uptake_mass, c));
  if (type == 2) fine(f, "Gained from TVX kinetics", t.ov_tvx_gain);
  std::fputc('\n', f);
  amount(f, "Infiltration", val(m.event_ov_infil_mass, c));
  // The same choice of loss is made in event_overland_error. If the two differed, the printed
  // lines would no longer add up to the printed error.
  if (!m.channel_routing->routes_network)
    amount(f, "Outlet flux", val(m.event_ov_mass_out, c));
  else
    amount(f, "Lateral flow to streams", val(m.event_ov_qlat_mass, c));
  if (type == 1 && m.contam_table_on) amount(f, "Decay loss", val(m.event_ov_decay_mass, c));
  if (type == 2) fine(f, "Loss to TVX kinetics", t.ov_tvx_loss);
  if (m.lakes_on) amount(f, "Flux to lake", t.ov_to_lake);
  // This line follows the losses, yet the error counts it as an input.
  amount(f, "Negative mass", val(m.event_ov_neg_mass, c));
  if (m.sediment_contam) {
    amount(f, "Sediment source", t.ov_sed_source);
    std::fputc('\n', f);
    // With channels the attached mass entering them is the one the channel block receives.
    if (m.channel_routing->routes_network)
      amount(f, "Attached entering channels", entry_or_zero(m.event_attached_to_chan, c));
    else
      amount(f, "Attached exiting outlet", t.ov_attached_out);
    if (m.lakes_on) amount(f, "Attached entering lakes", entry_or_zero(m.event_ov_lake_sed_contam_mass, c));
  }
  std::fputc('\n', f);
  fine(f, "Dissolved mass balance error %", val(m.OV_MASS_ERROR, c));
  // The check sits at the end of the block, so it runs once for each constituent whose block is
  // written and is not reached for type 3.
  warn_large_refill(m, c, dry_spell);
}

// Writes the dissolved balance and then, with sediment transport, the attached one. The dissolved
// error is read from chan_mass_error, which the caller stores just before this call.
void write_event_channel(const model_state& m, std::FILE* f, int c, bool dry_spell, const span_openings& opened) {
  const terms& t = of(m.event_constituent_terms, c);
  const int type = type_of(m, c);
  std::fputs("\n \n", f);
  std::fprintf(f, "Channel Contaminant Transport Summary for %s \n", name_of(m, c, false).c_str());
  std::fprintf(f, "Amounts are total for %s in (Kg) \n", span_of(dry_spell));
  put_line(f, " ");
  put_line(f, "Dissolved State Mass Balance... ");
  put_line(f, " ");
  amount(f, "Initial Dissolved Mass in Channels", t.chan_initial);
  amount(f, "Final Dissolved Mass in Channels", entry_or_zero(m.chan_mass_final, c), 1);
  amount(f, "Mass gain from overland", t.chan_from_ov);
  amount(f, "Point source mass gain", t.chan_point);
  if (type == 2) fine(f, "Mass gained in TVX kinetics", t.chan_tvx_gain, 1);
  if (m.lakes_on) {
    amount(f, "Flow from lake to channel", t.chan_from_lake);
    amount(f, "Exchange with lakes (-)", t.chan_lake_exchange);
  }
  if (m.stream_loss_on) amount(f, "Groundwater net mass gain(+)/loss(-)", t.chan_gw);
  if (m.sediment_contam) amount(f, "Exhange with sediments", t.chan_sed_exchange);
  if (m.lakes_on) amount(f, "Flows to lake", t.chan_to_lake);
  amount(f, "Outlet mass flux", t.chan_out);
  if (type == 1 && m.contam_table_on) amount(f, "Mass decay loss", t.chan_decay);
  if (type == 2) fine(f, "Mass lost in TVX kinetics", t.chan_tvx_loss);
  std::fputc('\n', f);
  fine(f, "Contam mass balance error %", entry_or_zero(m.chan_mass_error, c));
  std::fputc('\n', f);
  if (!m.sediment_contam) return;
  put_line(f, "Contaminants Attached to Sediment Mass Balance...");
  put_line(f, " ");
  // The opening attached mass comes from the span's openings, and the same figure goes into
  // attached_error below, so the line and the error start from one number.
  amount(f, "Initial suspended", entry_or_zero(opened.attached, c));
  amount(f, "Lateral flow into channels", entry_or_zero(m.event_attached_to_chan, c));
  amount(f, "Exiting watershed", t.attached_out);
  // Printed with the opposite sign to the line in the dissolved part: what one side gains the
  // other loses.
  amount(f, "Exchange with dissolved", -t.chan_sed_exchange);
  amount(f, "Attached to suspended sed", entry_or_zero(m.chan_attached_final, c));
  if (m.lakes_on) amount(f, "Attached entering lakes", entry_or_zero(m.event_chan_lake_sed_contam_mass, c));
  fine(f, "Total (dissolved+attached)", entry_or_zero(m.chan_mass_final, c) + entry_or_zero(m.chan_attached_final, c));
  fine(f, "Attached mass balance error %", attached_error(m, c, entry_or_zero(opened.attached, c)));
  std::fputc('\n', f);
}

// Shares its channel terms with the channel block, seen from the other side: the flow to the lake
// is an inflow here and the flow from it an outflow. The error must be stored in lake_mass_error
// before the call.
void write_event_lake(const model_state& m, std::FILE* f, int c, bool dry_spell) {
  const terms& t = of(m.event_constituent_terms, c);
  std::fprintf(f, "Lake Contaminant Transport Summary for %s \n", name_of(m, c, false).c_str());
  std::fprintf(f, "Amounts are total mass for %s (Kg) \n", span_of(dry_spell));
  put_line(f, " ");
  put_line(f, "Dissolved State Mass Balance...");
  amount(f, "Initial Dissolved in Lakes", t.lake_initial);
  amount(f, "Final Dissolved in Lakes", entry_or_zero(m.lake_mass_final, c));
  std::fputc('\n', f);
  amount(f, "Precip", t.lake_precip);
  amount(f, "Inflow", t.chan_to_lake);
  amount(f, "Lake/chan exchange", t.chan_lake_exchange);
  amount(f, "Overland flux", t.lake_from_ov);
  amount(f, "Point source", t.lake_point);
  amount(f, "Groundwater flux", t.lake_gw, 1);
  amount(f, "Outflow", t.chan_from_lake);
  amount(f, "Dissolved decay loss", t.lake_decay);
  if (m.sediment_contam) amount(f, "Exchange with attached", t.lake_sed_exchange);
  std::fputc('\n', f);
  fine(f, "Dissolved mass balance error %", entry_or_zero(m.lake_mass_error, c));
  // The attached lines show transfers alone; no opening or closing attached mass and no error is
  // given for the lakes.
  if (m.sediment_contam) {
    std::fputc('\n', f);
    amount(f, "Overland inflow", entry_or_zero(m.event_ov_lake_sed_contam_mass, c));
    amount(f, "Channel inflow", entry_or_zero(m.event_chan_lake_sed_contam_mass, c));
    amount(f, "Exchange with dissolved", -t.lake_sed_exchange);
  }
  std::fputc('\n', f);
  // Lakes count from 1, and their number indexes the row directly.
  for (int l = 1; l <= m.nlakes; ++l) {
    const double* mass = checked_array_2d_row(m.lake_con_mass, c);
    const double* conc = checked_array_2d_row(m.lake_con_conc, c);
    // A constituent without a row prints zero instead of reading through a null pointer. The mass
    // is divided by 1000 for the Kg of the heading, so 2500 prints as 2.50.
    std::fprintf(f, "Final Mass in lake %ld =        %14.2lf \n", long(l), mass ? mass[l] / 1000.0 : 0.0);
    std::fprintf(f, "Final Conc in lake (mg/L) %ld = %14.2lf \n", long(l), conc ? conc[l] : 0.0);
    put_line(f, " ");
  }
}

// ---------------------------------------------------------------- end of the run

}  // namespace

// Works out the soil and overland errors for every constituent, then writes the blocks that read
// them. The model state is not const because the errors are stored in it.
void write_event_constituent_blocks(model_state& m, std::FILE* f, const span_openings& opened, bool dry_spell) {
  const int n = m.num_constituents;
  for (int c = 1; c <= n; ++c) {
    if (m.soil_con_trans) store(m.soil_mass_error, c, event_soil_error(m, c));
    // The soil error's vector grows as needed through store, but this array is indexed directly
    // and must already have room for every constituent.
    if (m.overland_transport_on) m.OV_MASS_ERROR[c] = event_overland_error(m, c);
  }
  if (m.soil_con_trans)
    for (int c = 1; c <= n; ++c) write_event_soil(m, f, c);
  if (m.overland_transport_on) {
    for (int c = 1; c <= n; ++c) write_event_overland(m, f, c, dry_spell, opened);
    std::fputc('\n', f);
  }
  // Lake blocks are written inside the loop below, so without channel transport they are left out
  // too, even with lakes on.
  if (!m.chan_con_trans_on) return;
  for (int c = 1; c <= n; ++c) {
    if (type_of(m, c) == 3) continue;
    const terms& t = of(m.event_constituent_terms, c);
    // Channel and lake errors are stored right before their own block, since the two blocks
    // alternate constituent by constituent, whereas all soil blocks come before the overland ones.
    store(m.chan_mass_error, c, channel_error(m, t, t.chan_initial, entry_or_zero(m.chan_mass_final, c)));
    write_event_channel(m, f, c, dry_spell, opened);
    if (!m.lakes_on) continue;
    store(m.lake_mass_error, c, lake_error(m, t, t.lake_initial, entry_or_zero(m.lake_mass_final, c), true));
    write_event_lake(m, f, c, dry_spell);
  }
  std::fputc('\n', f);
}

}  // namespace pluvo
