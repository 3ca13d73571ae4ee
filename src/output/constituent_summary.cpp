// Constituent mass balances of the whole run in the run summary: the soil, overland, channel,
// lake and global summaries (fixed labels), with their errors stored back per constituent. The
// blocks of each event are written by constituent_event_books.cpp.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common/array_entry.hpp"
#include "output/constituent_books.hpp"
#include "output/report_lines.hpp"
#include "output/transport_summary.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace constituent_books {

// Channel balance of one constituent on event or run figures.
double channel_error(const model_state& m, const terms& t, double initial, double final_mass) {
  double in = initial + t.chan_point + t.chan_from_ov + t.chan_gw;
  double out = t.chan_decay + final_mass + t.chan_out;
  if (m.lakes_on) {
    in += t.chan_from_lake;
    out += t.chan_to_lake + t.chan_lake_exchange;
  }
  if (m.sediment_contam) split(t.chan_sed_exchange, in, out);
  return error_percent(in, out);
}

double lake_error(const model_state& m, const terms& t, double initial, double final_mass, bool decay) {
  double in = initial + t.lake_precip + t.chan_to_lake + t.lake_from_ov + t.lake_gw + t.chan_lake_exchange;
  if (m.sediment_contam) in += t.lake_sed_exchange;
  const double out = t.chan_from_lake + final_mass + (decay ? t.lake_decay : 0.0);
  return percent_if_positive(in, out);
}

// ---------------------------------------------------------------- event blocks

}  // namespace constituent_books

namespace {

using namespace constituent_books;

// Mass of constituent c in the soil contaminant layers of cell i, kg.
double soil_column_mass(const model_state& m, int c, int i) {
  double** plane = checked_array_3d_plane(m.soil_mass, c);
  if (!plane || i > m.soil_mass.rows) return 0.0;
  double sum = 0.0;
  for (int layer = 1; layer <= m.soil_contam_layers && layer <= m.soil_mass.columns; ++layer) sum += plane[i][layer] / 1000.0;
  return sum;
}

// The overland figures of constituent c, kg: dissolved (outside channel lakes), land surface,
// and with sediment-bound constituents the attached (on the suspended sediment), the total, the
// sorbed pools (total less dissolved, outside channel lakes) and what the pools gave the soil
// (+) or took from it (-) that the soil has not yet booked; infiltrated mass on its way to a soil
// the transport follows, not yet taken by its next update; what the water took up from that soil
// (+) or gave it (-), which the soil's next update takes from its layers; what the streams have
// received (+) or given (-) that the cells' books still hold.
struct overland_stores {
  double dissolved = 0.0, land = 0.0, soil = 0.0, attached = 0.0, total = 0.0, sorbed = 0.0, to_soil = 0.0,
         infiltrating = 0.0, exchanging = 0.0, to_streams = 0.0;
};

// The dissolved mass is the cells' own, at the end of an event as at the end of the run: the
// depth has moved since the concentration was formed (the streams drew water after it), so
// depth x concentration is not the mass the books moved.
overland_stores sum_overland(const model_state& m, int c) {
  overland_stores s;
  const double* mass = checked_array_2d_row(m.ov_mass, c);
  const double* load = checked_array_2d_row(m.ov_land_load, c);
  const double* infiltrating = checked_array_2d_row(m.soil_inflow_mass, c);
  const double* exchanging = checked_array_2d_row(m.soil_exchange_mass, c);
  const double* to_streams = m.channel_routing->routes_network ? checked_array_2d_row(m.ov_qlat_mass_step, c) : nullptr;
  const int classes = sediment_class_count(m);
  const size_t cells = size_t(m.cell_count) + 1, slots = size_t(classes) + 1;
  const bool attached = m.sediment_contam && m.ov_total_con_mass.size() >= (size_t(c) + 1) * cells &&
                        m.ov_sed_con_conc.size() >= (size_t(c) + 1) * cells * slots && m.ov_sed &&
                        m.ov_sed->vol_sed.size() > m.ov_sed->cell_class_layer(m.cell_count, classes, 2);
  for (int i = 1; i <= m.cell_count; ++i) {
    const bool lake = in_channel_lake(m, i);
    if (!lake && mass) s.dissolved += mass[i] / 1000.0;
    if (load) s.land += load[i] / 1000.0;
    if (m.soil_con_trans) s.soil += soil_column_mass(m, c, i);
    if (m.soil_con_trans && infiltrating) s.infiltrating += infiltrating[i] / 1000.0;
    if (m.soil_con_trans && exchanging) s.exchanging += exchanging[i] / 1000.0;
    if (to_streams) s.to_streams += to_streams[i] / 1000.0;
    if (!attached) continue;
    const size_t cell = size_t(c) * cells + size_t(i);
    s.total += m.ov_total_con_mass[cell] / 1000.0;
    if (!lake) s.sorbed += (m.ov_total_con_mass[cell] - (mass ? mass[i] : 0.0)) / 1000.0;
    if (m.ov_sed_con_soil_exchange.size() > cell) s.to_soil += m.ov_sed_con_soil_exchange[cell] / 1000.0;
    for (int k = 1; k <= classes; ++k)
      s.attached += m.ov_sed->vol_sed[m.ov_sed->cell_class_layer(i, k, 2)] * m.ov_sed_con_conc[cell * slots + size_t(k)] /
                    1000.0;
  }
  return s;
}

// The channel figures of constituent c, kg: dissolved in the water of the nodes the channel
// volume counts, attached to their suspended wash load, and their sorbed pools (total less
// dissolved, with what was released but not yet taken by the dissolved routing).
struct channel_stores {
  double dissolved = 0.0, attached = 0.0, sorbed = 0.0;
};

channel_stores sum_channels(const model_state& m, int c) {
  channel_stores s;
  const double* mass = checked_array_2d_row(m.chan_node_mass, c);
  const int classes = sediment_class_count(m);
  const size_t slots = size_t(classes) + 1, keys = size_t(m.chan_slot_count);
  const bool attached = m.sediment_contam && m.ov_sed && m.chan_sed_contam_node_conc.size() >= (size_t(c) + 1) * keys * slots &&
                        m.ch_wash_vol.size() >= keys * slots;
  const bool pools = m.sediment_contam && m.chan_tot_node_mass.rows() >= c && m.chan_node_sed_source_mass.rows() >= c &&
                     mass && m.chan_tot_node_mass.cols() >= m.chan_slot_count - 1 &&
                     m.chan_node_sed_source_mass.cols() >= m.chan_slot_count - 1;
  for (int link = 1; link <= m.nlinks; ++link) {
    const int type = m.ltype[size_t(link)];
    if ((type & (ltype_lake | ltype_structure)) || is_taken_by_lake(type)) continue;
    const int last = m.lakes_on && size_t(link) < m.og_nx1.size() ? m.og_nx1[size_t(link)] : m.nx[size_t(link)];
    for (int node = 1; node <= last; ++node) {
      const size_t key = size_t(link * m.chan_node_extent + node);
      // The nodes' own masses: a node that ran dry still holds what it carried.
      if (mass) s.dissolved += mass[key] / 1000.0;
      if (pools)
        s.sorbed += (m.chan_tot_node_mass[c][key] - mass[key] + m.chan_node_sed_source_mass[c][key]) / 1000.0;
      if (!attached) continue;
      for (int k = 1; k <= classes; ++k)
        if (m.ov_sed->sand[size_t(k)] == 0)
          s.attached += m.chan_sed_contam_node_conc[(size_t(c) * keys + key) * slots + size_t(k)] *
                        m.ch_wash_vol[key * slots + size_t(k)] / 1000.0;
    }
  }
  return s;
}

double sum_lakes(const model_state& m, int c) {
  const double* lake = checked_array_2d_row(m.lake_con_mass, c);
  double sum = 0.0;
  for (int l = 1; lake && l <= m.nlakes; ++l) sum += lake[l] / 1000.0;
  return sum;
}

// The lakes' sorbed pools of constituent c, kg: total less dissolved, with what was released
// but not yet taken by the lakes' dissolved balance.
double sum_lake_pools(const model_state& m, int c) {
  const double* lake = checked_array_2d_row(m.lake_con_mass, c);
  if (!m.sediment_contam || !lake || m.lake_tot_mass.rows() < c || m.lake_sed_contam_source.rows() < c) return 0.0;
  double sum = 0.0;
  for (int l = 1; l <= m.nlakes && l <= m.lake_tot_mass.cols() && l <= m.lake_sed_contam_source.cols(); ++l)
    sum += (m.lake_tot_mass[c][l] - lake[l] + m.lake_sed_contam_source[c][l]) / 1000.0;
  return sum;
}

// Net mass the sorbed pools of constituent c gave a soil that no transport follows (deposited
// less eroded), kg: it has left the watershed's books, or entered them when negative.
double untracked_soil_exchange(const model_state& m, int c) {
  if (!m.sediment_contam || m.soil_con_trans) return 0.0;
  return sum_overland(m, c).to_soil + of(m.run_constituent_terms, c).soil_sed_exchange;
}

// The sorbed pools of constituent c, kg, from the cells' and the nodes' figures.
double sorbed_in(const model_state& m, int c, const overland_stores& ov, const channel_stores& ch) {
  return ov.sorbed + ch.sorbed + (m.lakes_on ? sum_lake_pools(m, c) : 0.0) + (m.soil_con_trans ? ov.to_soil : 0.0);
}

// Final stores of every constituent, kg, from the cells, nodes and lakes; GLOBAL_MASS_FINAL is
// their sum, each store counted once: dissolved and sorbed, and what the sorbed pools owe a soil
// the transport follows.
void sum_final_stores(model_state& m, bool run_end) {
  for (int c = 1; c <= m.num_constituents; ++c) {
    const overland_stores ov = sum_overland(m, c);
    if (m.overland_transport_on) {
      m.OV_MASS_FINAL[c] = ov.dissolved;
      m.OV_LAND_MASS_FINAL[c] = ov.land;
    }
    if (m.sediment_contam) {
      store(m.ov_attached_final, c, ov.attached);
      store(m.ov_total_final, c, ov.total);
    }
    if (m.soil_con_trans) store(m.soil_mass_final, c, ov.soil);
    const channel_stores ch = m.chan_con_trans_on ? sum_channels(m, c) : channel_stores{};
    // The run's end keeps the channel figures its last event (or, in a long-term run, the dry
    // spell after it) summed.
    if (m.chan_con_trans_on && !run_end) {
      store(m.chan_mass_final, c, ch.dissolved);
      if (m.sediment_contam) store(m.chan_attached_final, c, ch.attached);
    }
    if (m.lakes_on) store(m.lake_mass_final, c, sum_lakes(m, c));
    // With soil transport the land-surface mass is the soil column's: counted once, as soil; the
    // uptake the water already holds is no longer the soil's.
    m.GLOBAL_MASS_FINAL[c] = val(m.OV_MASS_FINAL, c) - ov.to_streams +
                             (m.soil_con_trans ? ov.soil + ov.infiltrating - ov.exchanging : ov.land) +
                             entry_or_zero(m.chan_mass_final, c) +
                             (m.lakes_on ? entry_or_zero(m.lake_mass_final, c) : 0.0);
    if (m.sediment_contam) m.GLOBAL_MASS_FINAL[c] += sorbed_in(m, c, ov, ch);
  }
}

void write_run_soil(model_state& m, std::FILE* f) {
  put_line(f, "Soil Contaminant Transport Summary ");
  put_line(f, " ");
  for (int c = 1; c <= m.num_constituents; ++c) {
    const terms& t = of(m.run_constituent_terms, c);
    const int type = type_of(m, c);
    double in = t.soil_initial + val(m.soil_inflow_total, c) + t.soil_seep_up;
    double out = entry_or_zero(m.soil_mass_final, c) + val(m.soil_deep_total, c);
    if (m.water_table_flag) out += val(m.soil_exfil_total, c);
    if (m.contam_table_on && type == 1) out += val(m.soil_decay_total, c) + t.soil_uptake;
    if (m.nutrients && nutrient(type)) out += t.soil_tvx_uptake + t.soil_tvx_decay;
    if (m.sediment_contam) split(t.soil_sed_exchange, in, out);
    store(m.soil_mass_error, c, percent_if_positive(in, out));
    std::fprintf(f, "\n \nSoil Constituent Transport Summary for %s \n\n", name_of(m, c, true).c_str());
    fixed(f, "Initial Mass in Soil Column   %14.2lf \n", t.soil_initial);
    fixed(f, "Final Mass in Soil Column     %14.2lf \n \n", entry_or_zero(m.soil_mass_final, c));
    fixed(f, "Mass added by infiltration    %14.2lf \n", val(m.soil_inflow_total, c));
    fixed(f, "Mass seepage up from GW       %14.2lf \n \n", t.soil_seep_up);
    if (type == 1 && m.contam_table_on) {
      fixed(f, "Uptake from soil              %14.2lf \n", t.soil_uptake);
      fixed(f, "Soil decay mass               %14.2lf \n", val(m.soil_decay_total, c));
    }
    if (nutrient(type) && m.nutrients) {
      fixed(f, "Uptake from soil (TVX)        %14.2lf \n", t.soil_tvx_uptake);
      fixed(f, "TVX decay mass               %14.2lf \n", t.soil_tvx_decay);
    }
    if (m.water_table_flag) fixed(f, "Exfiltration mass loss        %14.2lf \n", val(m.soil_exfil_total, c));
    fixed(f, "Mass seepage down to GW       %14.2lf \n \n", val(m.soil_deep_total, c));
    if (m.sediment_contam) fixed(f, "Sediment eroded(-)/deposited  %14.2lf \n \n", t.soil_sed_exchange);
    std::fprintf(f, "Soil mass balance error       %14.4lf percent \n", entry_or_zero(m.soil_mass_error, c));
    if (m.soil_static_conc)
      put_line(f, "When using static soil concentrations, mass balance errors represent implied additions to soil "
                  "top layer ");
  }
  std::fputc('\n', f);
}

void write_run_overland(model_state& m, std::FILE* f) {
  std::fputs("\n\n *************   Overland Transport Summaries   **************** \n\n\n", f);
  for (int c = 1; c <= m.num_constituents; ++c) {
    const int type = type_of(m, c);
    if (type == 3) continue;
    const terms& t = of(m.run_constituent_terms, c);
    const bool uptake = type == 2 && m.nutrients;
    // The water's exchange with the land or soil, as the events book it: shown where it is summed.
    const bool soil_uptake = uptake || (type == 1 && m.contam_table_on);
    // Mass put back on cells that went negative is an input, as in the event's balance.
    double in = val(m.OV_MASS_INIT, c) + val(m.OV_POINT_MASS, c) + val(m.OV_PRECIP_MASS, c) + val(m.OV_NEG_MASS, c);
    double out = val(m.OV_MASS_FINAL, c) + val(m.OV_INFIL_MASS, c);
    if (m.water_table_flag) in += val(m.OV_EXFIL_MASS, c);
    if (soil_uptake) split(val(m.OV_UPTAKE_MASS, c), in, out);
    out += val(m.OV_LAND_MASS, c);
    if (!m.channel_routing->routes_network) out += val(m.OV_MASS_OUT, c);
    if (type == 1 && m.contam_table_on) out += val(m.OV_MASS_DECAY, c);
    if (m.channel_routing->routes_network) out += val(m.OV_QLAT_MASS, c);
    if (m.lakes_on) out += t.ov_to_lake;
    // The kinetics gain and the sediment source are inputs of the run as of each event.
    if (uptake) {
      in += t.ov_tvx_gain;
      out += t.ov_tvx_loss;
    }
    if (m.sediment_contam) split(t.ov_sed_source, in, out);
    m.OV_MASS_ERROR[c] = percent_if_positive(in, out);
    std::fputs("\n\n", f);
    if (nutrient(type))
      std::fprintf(f, "Overland Constituent Transport Summary for %s \n", name_of(m, c, false).c_str());
    else
      std::fprintf(f, "Overland Constituent Transport Summary for Constituent %5d (%s)\n", c, name_of(m, c, false).c_str());
    put_line(f, "Amounts are total for simulations in (Kg) ");
    put_line(f, " ");
    fixed(f, "Initial Dissolved mass on ov  %14.2lf \n", val(m.OV_MASS_INIT, c));
    fixed(f, "Final Dissolved mass on ov    %14.2lf \n\n", val(m.OV_MASS_FINAL, c));
    if (m.contam_table_on && !m.soil_con_trans) {
      fixed(f, "Initial undissolved mass      %14.2lf \n", val(m.OV_LAND_MASS_INIT, c));
      fixed(f, "Final undissolved mass        %14.2lf \n\n", val(m.OV_LAND_MASS_FINAL, c));
    }
    fixed(f, "Point source mass gain        %14.2lf \n", val(m.OV_POINT_MASS, c));
    if (m.water_table_flag) fixed(f, "Exfiltration mass gain        %14.2lf \n", val(m.OV_EXFIL_MASS, c));
    fixed(f, "Precipitation mass gain       %14.2lf \n", val(m.OV_PRECIP_MASS, c));
    if (soil_uptake) fixed(f, "Uptake from soil              %14.2lf \n", val(m.OV_UPTAKE_MASS, c));
    if (m.sediment_contam) fixed(f, "Sediment source               %14.2lf \n", t.ov_sed_source);
    std::fputc('\n', f);
    fixed(f, "Mass loss to infiltration     %14.2lf \n", val(m.OV_INFIL_MASS, c));
    if (m.channel_routing->routes_network) fixed(f, "Mass loss to stream           %14.2lf \n", val(m.OV_QLAT_MASS, c));
    fixed(f, "Outlet mass flux              %14.2lf \n", val(m.OV_MASS_OUT, c));
    if (type == 1 && m.contam_table_on) fixed(f, "Mass decay loss on overland   %14.2lf \n", val(m.OV_MASS_DECAY, c));
    if (uptake) {
      fixed(f, "Mass gained from TVX kinetics   %14.4lf \n", t.ov_tvx_gain);
      fixed(f, "Mass lost to TVX kinetics       %14.4lf \n", t.ov_tvx_loss);
    }
    if (m.lakes_on) fixed(f, "Lateral flow to lake          %14.2lf \n", t.ov_to_lake);
    fixed(f, "Negative mass                 %14.2lf \n", val(m.OV_NEG_MASS, c));
    std::fputc('\n', f);
    if (m.sediment_contam) {
      fixed(f, "Attached to susp sediments    %14.2lf \n", entry_or_zero(m.ov_attached_final, c));
      if (m.channel_routing->routes_network)
        fixed(f, "Attached entering streams     %14.2lf \n", entry_or_zero(m.attached_to_chan_total, c));
      else
        fixed(f, "Attached exiting watershed    %14.2lf \n", t.ov_attached_out);
      std::fputc('\n', f);
    }
    fixed(f, "Contam mass balance error       %14.4lf percent \n", val(m.OV_MASS_ERROR, c));
  }
}

void write_run_lake(model_state& m, std::FILE* f, int c) {
  const terms& t = of(m.run_constituent_terms, c);
  const double initial = entry_or_zero(m.lake_con_mass_initial, c);
  store(m.lake_mass_error, c, lake_error(m, t, initial, entry_or_zero(m.lake_mass_final, c), type_of(m, c) == 1));
  std::fprintf(f, "\n \nLake Contaminant Transport Summary for Constituent %5ld \n", long(c));
  put_line(f, "Amounts are total for simulations in (Kg) ");
  put_line(f, " ");
  fixed(f, "Initial Mass in Lakes         %14.2lf \n", initial);
  fixed(f, "Final Mass in Lakes           %14.2lf \n \n", entry_or_zero(m.lake_mass_final, c));
  fixed(f, "Mass gain from overland       %14.2lf \n", t.lake_from_ov);
  fixed(f, "Mass channel trib inflow      %14.2lf \n", t.chan_to_lake);
  fixed(f, "Mass lake outlet flow         %14.2lf \n", t.chan_from_lake);
  fixed(f, "Lake chan exchange mass       %14.2lf \n", t.chan_lake_exchange);
  fixed(f, "Point source mass gain        %14.2lf \n", t.lake_point);
  fixed(f, "Groundwater mass gain/loss    %14.2lf \n \n", t.lake_gw);
  fixed(f, "Precip mass flux              %14.2lf \n", t.lake_precip);
  fixed(f, "Mass decay loss               %14.2lf \n \n", t.lake_decay);
  fixed(f, "Contam mass balance error       %14.4lf percent \n\n \n", entry_or_zero(m.lake_mass_error, c));
  const double* mass = checked_array_2d_row(m.lake_con_mass, c);
  const double* conc = checked_array_2d_row(m.lake_con_conc, c);
  for (int l = 1; l <= m.nlakes; ++l) {
    std::fprintf(f, "Final Mass in lake %ld = %14.2lf \n", long(l), mass ? mass[l] / 1000.0 : 0.0);
    std::fprintf(f, "Final Conc in lake %ld = %14.2lf \n\n \n", long(l), conc ? conc[l] : 0.0);
  }
}

void write_run_channel(model_state& m, std::FILE* f) {
  std::fputs("\n\n *************   Channel Transport Summaries   **************** \n\n\n", f);
  for (int c = 1; c <= m.num_constituents; ++c) {
    const int type = type_of(m, c);
    if (type == 3) continue;
    const terms& t = of(m.run_constituent_terms, c);
    const double initial = entry_or_zero(m.chan_con_mass_initial, c);
    store(m.chan_mass_error, c, channel_error(m, t, initial, entry_or_zero(m.chan_mass_final, c)));
    std::fputs("\n \n", f);
    if (nutrient(type))
      std::fprintf(f, "Channel Contaminant Transport Summary for %s \n", name_of(m, c, false).c_str());
    else
      std::fprintf(f, "Channel Contaminant Transport Summary for Contaminant %5d \n", c);
    put_line(f, "Amounts are total for simulations in (Kg) ");
    put_line(f, " ");
    put_line(f, "Dissolved");
    fixed(f, "Initial Mass in Channels      %14.2lf \n", initial);
    fixed(f, "Final Mass in Channels        %14.2lf \n \n", entry_or_zero(m.chan_mass_final, c));
    fixed(f, "Mass gain from overland       %14.2lf \n", t.chan_from_ov);
    fixed(f, "Point source mass gain        %14.2lf \n", t.chan_point);
    if (m.lakes_on) fixed(f, "Flux from lake                %14.2lf \n", t.chan_from_lake);
    if (m.stream_loss_on) fixed(f, "Groundwater mass gain/loss    %14.2lf \n \n", t.chan_gw);
    fixed(f, "Outlet mass flux              %14.2lf \n", t.chan_out);
    if (type == 1 && m.contam_table_on) fixed(f, "Mass decay loss               %14.2lf \n", t.chan_decay);
    if (type == 2) {
      fixed(f, "Mass gained from TVX kinetics   %14.6lf \n", t.chan_tvx_gain);
      fixed(f, "Mass lost to TVX kinetics       %14.6lf \n", t.chan_tvx_loss);
    }
    if (m.lakes_on) {
      fixed(f, "Flux to lake                  %14.2lf \n", t.chan_to_lake);
      fixed(f, "Exchange with lake            %14.2lf \n", t.chan_lake_exchange);
    }
    if (m.sediment_contam) fixed(f, "Exchange with sediment        %14.2lf \n", t.chan_sed_exchange);
    std::fputc('\n', f);
    fixed(f, "Dissolved mass balance error       %14.4lf percent \n", entry_or_zero(m.chan_mass_error, c));
    std::fputc('\n', f);
    put_line(f, "Attached");
    if (m.sediment_contam) {
      fixed(f, "Initial suspended             %14.2lf \n", entry_or_zero(m.chan_attached_initial, c));
      fixed(f, "Lateral flow into channels    %14.2lf \n", entry_or_zero(m.attached_to_chan_total, c));
      fixed(f, "Final suspended               %14.2lf \n", entry_or_zero(m.chan_attached_final, c));
      fixed(f, "Exchange with dissolved       %14.2lf \n", -t.chan_sed_exchange);
      fixed(f, "Exiting outlet                %14.2lf \n", t.attached_out);
    }
    std::fputc('\n', f);
    if (m.lakes_on) write_run_lake(m, f, c);
  }
}

// What left the system over the run across lines of its own: the run's book, and the exits only
// its end can count. What infiltrated into a soil no transport follows has left the system.
// Without channels, what leaves the outlet on sediment has left it too. What the soil or the
// sorbed pools exchanged with the aquifer or an untracked soil, and what its soil pool lost
// below, stand on lines of their own.
double run_mass_out(const model_state& m, int c) {
  double out = val(m.GLOBAL_MASS_OUT, c);
  if (!m.soil_con_trans) out += val(m.OV_INFIL_MASS, c);
  // Streams that carry no constituents take what the land gives them out of the system: the
  // lateral flow, what the streams have drawn that the cells still hold, and the attached mass.
  if (m.channel_routing->routes_network && !m.chan_con_trans_on) {
    out += val(m.OV_QLAT_MASS, c) + sum_overland(m, c).to_streams;
    if (m.sediment_contam) out += entry_or_zero(m.attached_to_chan_total, c);
  }
  if (m.sediment_contam && !m.channel_routing->routes_network) out += of(m.run_constituent_terms, c).ov_attached_out;
  return out;
}

// The figures of one global block, kg. Signed lines count as inputs when positive and as outputs
// when negative; every term of the error is one of them.
struct global_figures {
  double initial = 0.0, final_mass = 0.0, point = 0.0, precip = 0.0, gw = 0.0, seep_up = 0.0, neg = 0.0;
  double exfil = 0.0, sediment = 0.0, out = 0.0, decay = 0.0, tvx = 0.0;
};

// What a soil row holds and moves over the run, kg: its opening and final stores (each with what
// is on its way in), the seepage up from the aquifer and down out of the soil.
global_figures soil_row_figures(const model_state& m, int s) {
  global_figures g;
  if (!m.soil_con_trans || s < 1) return g;
  const terms& t = of(m.run_constituent_terms, s);
  const overland_stores ov = sum_overland(m, s);
  g.initial = t.soil_initial;
  if (size_t(s) < m.soil_inflow_at_start.size()) g.initial += m.soil_inflow_at_start[size_t(s)];
  g.final_mass = ov.soil + ov.infiltrating - ov.exchanging;
  g.seep_up = t.soil_seep_up;
  g.out = val(m.soil_deep_total, s);
  return g;
}

global_figures plus(global_figures a, const global_figures& b) {
  a.initial += b.initial;
  a.final_mass += b.final_mass;
  a.seep_up += b.seep_up;
  a.out += b.out;
  return a;
}

// The figures of constituent c as its own numbered books hold them: its water and, with soil
// transport, the soil row of the same number.
global_figures numbered_figures(const model_state& m, int c) {
  const terms& t = of(m.run_constituent_terms, c);
  const int type = type_of(m, c);
  global_figures g;
  g.initial = val(m.GLOBAL_MASS_INIT, c);
  g.final_mass = val(m.GLOBAL_MASS_FINAL, c);
  g.point = val(m.GLOBAL_POINT_SOURCE, c);
  g.precip = val(m.OV_PRECIP_MASS, c) + t.lake_precip;
  g.gw = val(m.GLOBAL_GW_MASS, c);
  g.neg = val(m.OV_NEG_MASS, c);
  g.out = run_mass_out(m, c);
  // Without soil transport what rises with the groundwater enters from outside the system, and
  // what leaks down with it leaves; with it both move between the water and the soil.
  if (!m.soil_con_trans && m.water_table_flag) g.exfil = val(m.OV_EXFIL_MASS, c);
  // Mass eroded from a soil no transport follows enters the books; what the sorbed pools left
  // on it leaves them.
  g.sediment = -untracked_soil_exchange(m, c);
  if (m.soil_con_trans) g.seep_up = t.soil_seep_up;
  if (type == 1 && m.contam_table_on) g.decay = val(m.GLOBAL_MASS_DECAY, c);
  if (type == 2 && m.nutrients) g.tvx = t.ov_tvx_gain + t.chan_tvx_gain - t.ov_tvx_loss - t.chan_tvx_loss;
  return g;
}

// A nutrient water constituent's figures with the soil pool its water soaks into: the soil row
// of its own number is another pool's, so its figures leave, and the pool's join. A water
// constituent that soaks into no pool loses what infiltrates.
global_figures nutrient_water_figures(const model_state& m, int c) {
  global_figures g = numbered_figures(m, c);
  if (!m.soil_con_trans) return g;
  const global_figures own = soil_row_figures(m, c);
  g.initial -= own.initial;
  g.final_mass -= own.final_mass;
  g.seep_up -= own.seep_up;
  g.out -= own.out;
  const int w = c - first_nutrient(m);
  const int pool = w >= 0 && w < 13 && tvx_water_to_soil[w] >= 0 ? first_nutrient(m) + tvx_water_to_soil[w] : 0;
  if (pool < 1) {
    g.out += val(m.OV_INFIL_MASS, c);
    return g;
  }
  return plus(g, soil_row_figures(m, pool));
}

double signed_in(double x) { return std::max(x, 0.0); }
double signed_out(double x) { return std::max(-x, 0.0); }

void write_global_block(model_state& m, std::FILE* f, const std::string& heading, const global_figures& g, int type,
                        int c) {
  const bool tvx = type == 2 && m.nutrients;
  const bool decay = type == 1 && m.contam_table_on;
  const bool exfil = !m.soil_con_trans && m.water_table_flag;
  const double in = g.initial + g.point + g.precip + g.seep_up + g.neg + signed_in(g.gw) + signed_in(g.exfil) +
                    signed_in(g.sediment) + signed_in(g.tvx);
  const double out = g.final_mass + g.out + g.decay + signed_out(g.gw) + signed_out(g.exfil) +
                     signed_out(g.sediment) + signed_out(g.tvx);
  if (c >= 1) m.GLOBAL_MASS_CON_ERROR[c] = percent_if_positive(in, out);
  // A soil pool's own block (c 0) keeps its error nowhere else.
  const double error = c >= 1 ? val(m.GLOBAL_MASS_CON_ERROR, c) : percent_if_positive(in, out);
  std::fputs("\n \n", f);
  std::fputs(heading.c_str(), f);
  put_line(f, "Amounts are total for simulations in (Kg) ");
  put_line(f, " ");
  fixed(f, "Total initial mass            %14.2lf \n", g.initial);
  fixed(f, "Total final Mass              %14.2lf \n \n", g.final_mass);
  fixed(f, "Point source inputs           %14.2lf\n", g.point);
  fixed(f, "Precipitation inputs          %14.2lf \n", g.precip);
  fixed(f, "Flux from GW to streams       %14.2lf \n", g.gw);
  if (exfil) fixed(f, "Exfiltration mass gain        %14.2lf \n", g.exfil);
  if (m.sediment_contam && !m.soil_con_trans) fixed(f, "Soil sediment eroded(+)/dep(-)%14.2lf \n", g.sediment);
  fixed(f, "Negative mass                 %14.2lf \n", g.neg);
  if (m.soil_con_trans) fixed(f, "Soil mass in from groundwater %14.2lf \n \n", g.seep_up);
  fixed(f, "Total mass out of system      %14.2lf \n \n", g.out);
  if (decay) fixed(f, "Mass decay loss               %14.2lf \n", g.decay);
  if (tvx) fixed(f, "TVX gain/loss                 %14.2lf \n", g.tvx);
  std::fputc('\n', f);
  fixed(f, "Contam mass balance error       %14.4lf percent \n", error);
}

std::string global_heading(const std::string& name) {
  return "Contaminant Transport Global Summary for " + name + " \n";
}

// One block per water constituent (a nutrient's holding the soil pool its water soaks into), and
// with soil transport one per nutrient soil pool no water constituent feeds.
void write_run_global(model_state& m, std::FILE* f) {
  std::fputs("\n\n *************   Global Transport Summaries   **************** \n\n\n", f);
  for (int c = 1; c <= m.num_constituents; ++c) {
    const int type = type_of(m, c);
    if (type == 3) continue;
    if (type == 2) {
      write_global_block(m, f, global_heading(name_of(m, c, false)), nutrient_water_figures(m, c), type, c);
      continue;
    }
    char heading[96];
    std::snprintf(heading, sizeof heading, "Contaminant Transport Global Summary for Contaminant %5d \n", c);
    write_global_block(m, f, heading, numbered_figures(m, c), type, c);
  }
  if (!m.soil_con_trans || !m.nutrients) return;
  const int first = first_nutrient(m);
  for (int p = 0; p < 13 && first + p <= m.num_constituents; ++p)
    if (tvx_soil_to_water[p] < 0)
      write_global_block(m, f, global_heading(tvx_soil_pool_names[p]), soil_row_figures(m, first + p), 3, 0);
}

}  // namespace

span_openings sum_event_constituent_stores(model_state& m) {
  // The figures of the last close (before the first, what the run or a continuation opened
  // with) are what this span opened with.
  const int n = std::max(m.num_constituents, 0);
  span_openings o{std::vector<double>(size_t(n) + 1, 0.0), std::vector<double>(size_t(n) + 1, 0.0)};
  const std::vector<double>& attached = m.chan_attached_final.empty() ? m.chan_attached_initial : m.chan_attached_final;
  for (int c = 1; c <= n; ++c) {
    if (m.overland_transport_on) o.land[size_t(c)] = val(m.OV_LAND_MASS_FINAL, c);
    o.attached[size_t(c)] = entry_or_zero(attached, c);
  }
  if (n >= 1) sum_final_stores(m, false);
  return o;
}

double sorbed_constituent_mass(const model_state& m, int c) {
  if (!m.sediment_contam) return 0.0;
  return sorbed_in(m, c, sum_overland(m, c), m.chan_con_trans_on ? sum_channels(m, c) : channel_stores{});
}


double channel_attached_mass(const model_state& m, int c) {
  return m.sediment_contam && m.chan_con_trans_on ? sum_channels(m, c).attached : 0.0;
}

void write_run_constituent_summaries(model_state& m, std::FILE* f) {
  if (m.num_constituents < 1) return;
  sum_final_stores(m, true);
  if (m.soil_con_trans) write_run_soil(m, f);
  if (m.overland_transport_on) write_run_overland(m, f);
  if (m.chan_con_trans_on) write_run_channel(m, f);
  if (m.global_transport_on) write_run_global(m, f);
  if (m.nutrients) {
    put_line(f, "TVX dm/dt Summary");
    std::fprintf(f, "  Total dm/dt in:  %14.4lf\n", m.tvx_dmdt_in_total);
    std::fprintf(f, "  Total dm/dt out: %14.4lf\n\n", m.tvx_dmdt_out_total);
  }
}

}  // namespace pluvo
