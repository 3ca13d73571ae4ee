// Groundwater into the leaky pipes of a pipe network: the drainage of a water table above a
// pipe's water level, per grid-pipe entry.
#include <cmath>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "groundwater/superlink_solve.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Finds the groundwater that enters leaky pipes wherever the water table stands above the pipe's
// water level. A first pass looks for one entry with such a head and a conducting pipe, and
// returns 0 if there is none. The second pass works out each entry's rate and adds it to
// Q_tile_grid by cell and to tile_flow by link and node, on top of what those arrays already hold.
// It returns 1 even after an error, so failure shows in the error state and not in the result.
int gw_tile_drain_flux(const model_state& m, tile_network& t) {
  const pipe_network_record& net = *t.net;
  if (net.gpi_num_cells <= 0) return 0;
  const bool frozen_skip = m.continuous_run_on && m.long_term_cfgi_on && !m.cfgi_cell.empty();
  const auto skipped = [&](int c) { return frozen_skip && size_t(c) < m.cfgi_cell.size() && m.cfgi_cell[size_t(c)] > m.cfgi_index; };
  struct entry_place {
    int na, nb, p;
    double z, w;
  };
  // The pipe is set below the cell's own ground by the mean burial of its two end nodes. With
  // burials of 2 and 4 and ground at 100, z is 97; with node depths of 0.2 and 0.4, the water
  // level w is 97.3.
  const auto place = [&](int l, int k, int c) {
    entry_place e{k, k + 1, k, 0.0, 0.0};
    if (t.otc_node) {
      e.na = (*t.otc_node)[k][l];
      e.nb = (*t.otc_node)[k + 1][l];
      e.p = (*t.otc_pipe)[k][l];
    }
    const auto burial = [&](int n) {
      const int cell = (*t.node_gnum)[n][l];
      return (cell >= 1 ? m.elevation[size_t(cell)] : 0.0) - net.slink_node_Zinv[n][l];
    };
    const double offset = (burial(e.na) + burial(e.nb)) / 2.0;
    e.z = m.elevation[size_t(c)] - offset;
    e.w = (net.slink_node_depth[e.na][l] + net.slink_node_depth[e.nb][l]) / 2.0 + e.z;
    return e;
  };
  bool any = false;
  for (int i = 1; i <= net.gpi_num_cells && !any; i++)
    for (int e = 1; e <= net.gpi_ncellsingrid[size_t(i)]; e++) {
      const int c = net.gpi_gnum[i][e], l = net.gpi_link[i][e], k = net.gpi_node[i][e];
      if (skipped(c)) continue;
      const entry_place p = place(l, k, c);
      if (m.elevgw[size_t(c)] > p.w && net.pipe_conductivity[p.p][l] / 100.0 > 1e-16) {
        any = true;
        break;
      }
    }
  if (!any) return 0;
  for (int i = 1; i <= net.gpi_num_cells; i++)
    for (int e = 1; e <= net.gpi_ncellsingrid[size_t(i)]; e++) {
      const int c = net.gpi_gnum[i][e], l = net.gpi_link[i][e], k = net.gpi_node[i][e];
      if (skipped(c)) continue;
      const entry_place p = place(l, k, c);
      const double h = m.elevgw[size_t(c)] - p.w;
      const double K = net.pipe_conductivity[p.p][l] / 100.0;
      const double L = net.spacing[p.p][l];
      // Written as a negated test so that a NaN head, conductivity or spacing is skipped as well;
      // it also keeps L from being a zero divisor.
      if (!(h > 1e-16 && K >= 1e-16 && L >= 1e-16)) continue;
      const double d = p.z - m.bottom_elev[size_t(c)];
      if (d < 0.0) {
        message_out("\n Node elevation must be above bottom of groundwater media: Link %d Node %d Comp Node %d", l, k,
                    p.na);
        set_error(131);
        return 1;
      }
      const double D = net.diameter[p.p][l];
      const double r = D / 2.0;
      double rate;
      if (m.superlink_drainmod == 1) {
        double de;
        // The ratio of depth to spacing picks the equivalent-depth formula: d = 1 with L = 10
        // gives 0.1 and takes the first, d = 4 gives 0.4 and takes the second.
        if (d / L < 0.3)
          de = d / (1.0 + (d / L) * (2.5477707006369426 * std::log(d / r) - 2.0 * (2.0 / L) * (2.0 / L) - 3.55 +
                                      1.6 * d / L));
        else
          de = 3.14 * L / (8.0 * (std::log(L / r) - 1.15));
        rate = (8.0 * K * de * h + 4.0 * K * h * h) / (L * L) * 3.14 * D / 3600.0;
      } else {
        // At d = 0 each 1 - e term is 0, the sum becomes infinite and de falls to 0, which leaves
        // just the h * h part of the rate.
        const double Lh = L / 2.0, x = 6.28 * d / Lh;
        const double e1 = std::exp(-2.0 * x), e3 = std::exp(-6.0 * x), e5 = std::exp(-10.0 * x);
        const double de = (3.14 * Lh / 8.0) / (std::log(Lh / (3.14 * D / 2.0)) + 4.0 * e1 / (1.0 - e1) +
                                               4.0 * e3 / (1.0 - e3) + 4.0 * e5 / (1.0 - e5));
        rate = (2.0 * h * de + h * h) * (K / Lh) * 2.0 / 3600.0;
      }
      // dx and tile_flow are indexed by the entry's own k, while the pipe's properties use p.p,
      // which otc_pipe may map elsewhere.
      rate *= net.gpi_pct[i][e] * net.dx[k][l];
      const double mult = net.multiplier[p.p][l];
      if (mult > 1.0) rate *= mult;
      // Tested before the sums, since one NaN added to them would stay there.
      if (std::isnan(rate)) {
        message_out("\n NaN error in groundwater tile exchange: Link %d Node %d Comp Node %d", l, k, p.na);
        set_error(133);
        return 1;
      }
      (*t.Q_tile_grid)[size_t(c)] += rate;
      (*t.tile_flow)[k][l] += rate;
    }
  return 1;
}

}  // namespace pluvo
