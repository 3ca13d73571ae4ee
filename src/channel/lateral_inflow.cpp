// Water between the grid cells that hold stream nodes and those nodes, once per channel step:
// overland water spills over the bank like a weir, a stream above its bank spills back onto the
// cell, and the lumped base flows join the nodes.
#include <cmath>
#include <cstdio>

#include "channel/channel_routines.hpp"
#include "channel/cross_sections.hpp"
#include "channel/explicit_routing.hpp"
#include "overland/overland_water.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double weir_coefficient = 3.40978982734;

// With none the entry carries no flow, with weir it carries qw as it stands, and with level qw is
// only an upper limit, since entry_flow also caps it by a friction flow between the two water
// surfaces.
enum class exchange_mode { none, weir, level };

// What one entry exchanges before the limits: direction, the weir flow and the head over the
// crest of an outflow.
struct exchange {
  exchange_mode mode = exchange_mode::none;
  bool outflow = false;
  double qw = 0.0;
  // Set only for outflows. The caller finds the spill crest again as the stream surface minus this
  // head, so it must stay measured from that surface.
  double hu = 0.0;
  double ybar = 0.0;
};

// x is the downstream to upstream head ratio already raised to 1.5 by the caller, not the plain
// ratio.
double weir_term(double hu, double x, double p, double dx) {
  const double s = x < 1e-7 ? 1.0 : weir_submergence_factor(x);
  return std::pow(hu, 1.5) * p * dx * weir_coefficient * s;
}

// The inflow a backwater stream lets through (no exchange when the stream stands higher).
exchange backwater_inflow(double h, double dn, double e, double wsc, double wsn, double bank,
                          double p, double dx) {
  exchange x;
  if (!(wsn < wsc && bank < wsc)) return x;
  double hu = 0.0;
  double hd = 0.0;
  // With the ground above the bank, the ground is the crest and both heads are depths over it.
  // Otherwise the bank is the crest, and a stream surface below it gives no submergence.
  if (e > bank) {
    hu = h;
    hd = dn;
  } else {
    hu = wsc - bank;
    hd = std::fmax(wsn - bank, 0.0);
  }
  if (hu <= 1e-16) return x;
  const double ratio = hd / hu;
  x.qw = weir_term(hu, std::pow(ratio, 1.5), p, dx);
  // A ratio up to 0.66 gives x of at most about 0.54, where the submergence factor is still 1, so
  // the flow is a free weir flow.
  x.mode = ratio <= 0.66 ? exchange_mode::weir : exchange_mode::level;
  x.ybar = (h + dn) * 0.5;
  return x;
}

exchange decide(const model_state& m, int l, int k, int c, double p, double dx) {
  const double h = m.overland.ov_depth[size_t(c)];
  const double e = m.elevation[size_t(c)];
  const double wsc = e + h;
  const double wsn = m.yp[size_t(k)];
  const double bel = m.bel[size_t(k)];
  const double bank = bel + m.bankfull_dep[size_t(k)];
  const double dn = std::fmax(wsn - e, 0.0);
  const bool overbank = m.overbank_flow_on || (m.ltype[l] & ltype_overbank);
  const bool backwater = m.overland_backwater_on || (m.ltype[l] & ltype_backwater);
  exchange x;
  // With neither option on, the stream's stage plays no part: water only leaves the cell, as a
  // free weir flow of its depth.
  if (!overbank && !backwater) {
    x.mode = exchange_mode::weir;
    x.qw = h > 1e-16 ? std::pow(h, 1.5) * p * dx * weir_coefficient : 0.0;
    return x;
  }
  const exchange behind = backwater ? backwater_inflow(h, dn, e, wsc, wsn, bank, p, dx) : exchange{};
  if (!overbank) return behind;
  if (bank <= e && wsn > wsc) {
    // Here the stream stands above the cell, so behind holds no exchange and the entry stays at
    // zero.
    if (e <= bel) return behind;
    x.outflow = true;
    x.hu = dn;
    x.qw = weir_term(dn, std::pow(h / dn, 1.5), p, dx);
    x.mode = exchange_mode::level;
    x.ybar = (h + dn) * 0.5;
    return x;
  }
  // The cell's water submerges the spill only where it tops the bank. With the bank at 10 m, the
  // stream at 10.5 m and the cell at 10.2 m, hu is 0.5 and the head ratio 0.4.
  if (bank > e && wsn > bank && wsn > wsc) {
    x.outflow = true;
    x.hu = wsn - bank;
    x.qw = weir_term(x.hu, std::pow(std::fmax(wsc - bank, 0.0) / x.hu, 1.5), p, dx);
    x.mode = exchange_mode::level;
    x.ybar = (h + dn) * 0.5;
    return x;
  }
  if (backwater) return behind;
  if (h > 1e-16) {
    // The stream can still stand above the cell here while below the bank. Then the ratio exceeds
    // 1, the submergence factor is 0 and nothing flows: h of 0.1 and dn of 0.3 give a ratio of 3.
    const double ratio = dn / h;
    x.qw = weir_term(h, std::pow(ratio, 1.5), p, dx);
    x.mode = ratio <= 0.66 ? exchange_mode::weir : exchange_mode::level;
    x.ybar = (h + dn) * 0.5;
  }
  return x;
}

double entry_flow(const model_state& m, const exchange& x, int c, double wsn, double wsc, double p,
                  double dx) {
  double q = 0.0;
  if (x.mode == exchange_mode::weir) {
    q = x.qw;
  } else if (x.mode == exchange_mode::level && x.ybar > 1e-16) {
    // Manning flow at the mean depth ybar, with the surface difference taken over half a cell as
    // the slope. It goes to zero as the two surfaces meet.
    const double manning = std::sqrt(std::fabs(wsn - wsc) / (m.cell_size * 0.5)) *
                           std::pow(x.ybar, 2.0 / 3.0) / m.ov_mann_exp[size_t(c)] * x.ybar * dx *
                           2.0 * p;
    q = std::fmin(x.qw, manning);
  }
  if (x.outflow && x.hu > 1e-16) {
    // A spill is also capped by a flow at critical depth, two thirds of the head: hu of 0.3 m
    // gives yc of 0.2 m.
    const double yc = 2.0 / 3.0 * x.hu;
    q = std::fmin(q, std::sqrt(yc * 9.81) * 0.8944 * yc * 2.0 * p * dx);
  }
  return q;
}

// Flow area of the node with its water surface at ws (the node is left there).
double area_at(model_state& m, int l, int n, int k, double ws) {
  m.yp[size_t(k)] = ws;
  m.chan_depth[size_t(k)] = ws - m.bel[size_t(k)];
  ex_section_node(m, 2, l, n, m.xsec_table_exceeded);
  return m.area[size_t(k)];
}

}  // namespace

// Values within 0.0001 of a table point take its factor, others are interpolated linearly. For x =
// 0.9, between 0.8 and 0.95, the result is 0.947 - 0.197 * 0.1 / 0.15, about 0.816.
double weir_submergence_factor(double x) {
  static constexpr double ratio[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.76, 0.8, 0.95, 1.0};
  static constexpr double factor[] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.947, 0.75, 0.0};
  constexpr int count = 11;
  if (x > 1.0 - 1e-7) return 0.0;
  for (int i = 0; i < count; i++)
    if (std::fabs(x - ratio[i]) < 0.0001) return factor[i];
  for (int i = 0; i + 1 < count; i++)
    if (x > ratio[i] && x < ratio[i + 1])
      return factor[i] + (factor[i + 1] - factor[i]) * (x - ratio[i]) / (ratio[i + 1] - ratio[i]);
  return 0.0;
}

double base_flow_share(const model_state& m, int g, int i) {
  double q = 0.0;
  if (m.sacramento_flag) q += m.sac_flow_cms * m.gst_sac_weight[size_t(g)][size_t(i)];
  if (m.conceptual_gw_flag) q += m.cgw_flow_cms * m.gst_cgw_weight[size_t(g)][size_t(i)];
  return q;
}

// Returns the base flow volume of the step and adds the spill onto head boundary cells to
// boundary_total, which is not reset here. Cell depths change as the entries are worked through,
// so a later entry of the same cell sees what earlier ones left.
double compute_channel_lateral_inflow(model_state& m, double dt, double& boundary_total) {
  const int cells = m.cell_count;
  if (cells > 0) update_effective_roughness(m);
  const double cell_area = m.cell_size * m.cell_size;
  double base_total = 0.0;
  long last_node = 0;
  long last_link = 0;
  // Cleared ahead of the main loop so that entries skipped there read zero, not the previous
  // step's flow.
  for (int g = 1; g <= m.gst_num_cells; g++)
    for (int i = 1; i <= m.gst_ncellsingrid[size_t(g)]; i++) m.gst_qlat[size_t(g)][size_t(i)] = 0.0;
  for (int g = 1; g <= m.gst_num_cells; g++) {
    for (int i = 1; i <= m.gst_ncellsingrid[size_t(g)]; i++) {
      const int l = m.gst_link[size_t(g)][size_t(i)];
      const int n = m.gst_node[size_t(g)][size_t(i)];
      const int c = m.gst_gnum[size_t(g)][size_t(i)];
      const double area = cell_area * open_share(m, c);  // the ground the cell's water stands on
      const int t = m.ltype[l];
      if ((t & (ltype_lake | ltype_structure)) || captured_link(m, l)) continue;
      if (m.lakes_on && (m.lake_mask[size_t(c)] > 0 || n > m.nx[l])) continue;
      last_node = n;
      last_link = l;
      const int k = chan_key(m, l, n);
      const double dx = m.link_dx[l];
      const double p = m.gst_pct[size_t(g)][size_t(i)];
      const double base = base_flow_share(m, g, i);
      if (m.sacramento_flag || m.conceptual_gw_flag) {
        // qlat is inflow per metre of link, hence the division by dx, and it is added to because
        // several entries may feed one node. Base flow does not enter gst_qlat.
        m.qlat[size_t(k)] += base / dx;
        base_total += base * dt;
      }
      const double h = m.overland.ov_depth[size_t(c)];
      const double e = m.elevation[size_t(c)];
      const double wsn = m.yp[size_t(k)];
      const exchange x = decide(m, l, k, c, p, dx);
      double q = entry_flow(m, x, c, wsn, e + h, p, dx);
      const bool boundary = head_boundary_cell(m, c);
      if (!x.outflow) {
        const double dv = q * dt;
        if (boundary) {
          // A head boundary cell keeps its depth: what it gives the stream enters the basin.
          head_boundary_gain(m, dv);
        } else if (h * area - dv < -1e-16) {
          // The cell holds less than the step would draw, so the flow drops to what empties it.
          // With 1 m3 held, a flow of 0.5 m3/s and a step of 10 s, q becomes 0.1.
          q = h * area / dt;
          take_all_cell_water(m, c);
        } else {
          take_cell_water(m, c, dv / area);
        }
      } else {
        // The entry's share of the stream volume above the crest, from the flow areas at the
        // present surface and at hu below it.
        const double above =
            (area_at(m, l, n, k, wsn) - area_at(m, l, n, k, wsn - x.hu)) * dx * p;
        // Both calls above move the node's stored surface, so this one puts it back at wsn.
        area_at(m, l, n, k, wsn);
        if (!(above > 0.0)) {
          q = 0.0;
        } else if ((above - q * dt) / above < 1.0 - m.overbank_max_dv) {
          // One step may spill at most the fraction overbank_max_dv of that volume. With 20 m3
          // above the crest, a fraction of 0.5 and a step of 5 s, a flow of 3 m3/s is cut to 2.
          q = above * m.overbank_max_dv / dt;
        }
        // From here on q is positive into the stream and negative out of it.
        q = -q;
        if (boundary) {
          boundary_total += -q * dt;
        } else {
          // The stream spills onto the cell, takes back what stands above its water surface and
          // any round-off below dry.
          const double depth = give_cell_water(m, c, -q * dt / area);
          const double excess = e + depth - wsn;
          if (excess > 1e-12) {
            take_cell_water(m, c, excess);
            // q is negative here, so adding the returned water shrinks the spill by what the cell
            // did not keep, and the volumes on both sides agree.
            q += excess * area / dt;
          }
          if (m.overland.ov_depth[size_t(c)] < -1e-16) q += take_all_cell_water(m, c) * area / dt;
        }
      }
      m.qlat[size_t(k)] += q / dx;
      m.gst_qlat[size_t(g)][size_t(i)] += q;
      // This volume builds up over the calls, unlike gst_qlat, which starts each call at zero.
      if (m.global_transport_on) m.gst_Vlat[size_t(g)][size_t(i)] += q * dt;
    }
  }
  // A single NaN share carries through the sum to the end, so the node and link printed are those
  // of the last entry handled, not necessarily its source.
  if (std::isnan(base_total))
    std::printf("lateral inflow for node %ld link %ld is not a number \n", last_node, last_link);
  return base_total;
}

}  // namespace pluvo
