#!/usr/bin/env bash
# Runs the shipped projects with two builds of pluvo, on 1 and on 8 threads, and compares every
# file each run leaves behind byte for byte, lines of timing aside.
#   tools/compare_outputs.sh OLD_PLUVO NEW_PLUVO [WORK_DIR]
# The projects: the five demos, the two reference projects, a short SCE calibration of the demo
# (-c, seeded) and the toolbox estimation of demo-slm (-slm). The Monte Carlo mode draws from a
# clock-seeded generator, so two of its runs never agree and it is left out.
set -u
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")/.." && pwd)
examples=$here/examples

# name | example folder | arguments | set-up run in the copy before the run
cases=(
  "demo|demo|demo.prj|mkdir -p out"
  "demo-tables|demo-tables|demo_tables.prj|"
  "demo-sediment|demo-sediment|demo_sediment.prj|"
  "demo-contaminant|demo-contaminant|demo_contaminant.prj|"
  "demo-nutrients|demo-nutrients|demo_nutrients.prj|"
  "longterm|reference/longterm|longterm.prj|"
  "groundwater|reference/groundwater|groundwater.prj|mkdir -p gw_out"
  "sce|demo|-c sce.in|mkdir -p out && sed -i 's/^MANNING_N .*/MANNING_N [N]/' demo.prj && printf '%s\n' 1 '[N] \"%.8lf\"' > pairs.in && printf '1\n300.0  1  3200000  1\n' > obs.in && printf 'demo.prj\npairs.in\nobs.in\n8 2 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.05 0.03 0.08\n' > sce.in"
  "slm|demo-slm|-slm demo_slm.pst|"
)

# Lines that carry the time a run took or the threads it ran on.
timing='(total time|[Rr]un time|time to [a-z ]+\(s\)|elapsed|[Ww]all|CPU|seconds|[Tt]hreads?)'

# Both builds run in the same folder, so that the paths they print agree; each run is kept apart.
run_case() {  # binary, kept folder, example, arguments, set-up, threads
  local here_run=$work/run
  rm -rf "$here_run" "$2" && cp -r "$examples/$3" "$here_run" || return 1
  (cd "$here_run" && { [ -z "$5" ] || eval "$5"; } && OMP_NUM_THREADS=$6 "$1" $4 > console.txt 2>&1
   echo "exit $?" >> console.txt)
  mv "$here_run" "$2"
}

differences=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name example arguments setup <<< "$entry"
  for threads in 1 8; do
    a=$work/old/$name-$threads
    b=$work/new/$name-$threads
    mkdir -p "$work/old" "$work/new"
    run_case "$old" "$a" "$example" "$arguments" "$setup" "$threads"
    run_case "$new" "$b" "$example" "$arguments" "$setup" "$threads"
    files=$( (cd "$a" && find . -type f; cd "$b" && find . -type f) | sort -u)
    same=0
    for f in $files; do
      if [ ! -f "$a/$f" ] || [ ! -f "$b/$f" ]; then
        echo "$name, $threads threads: $f is written by one build only"
        differences=$((differences + 1))
      elif ! cmp -s "$a/$f" "$b/$f"; then
        if diff <(grep -Ev "$timing" "$a/$f") <(grep -Ev "$timing" "$b/$f") > /dev/null; then
          same=$((same + 1))
        else
          echo "$name, $threads threads: $f differs"
          diff <(grep -Ev "$timing" "$a/$f") <(grep -Ev "$timing" "$b/$f") | head -5
          differences=$((differences + 1))
        fi
      else
        same=$((same + 1))
      fi
    done
    echo "$name, $threads threads: $same files the same ($(tail -1 "$b/console.txt"))"
  done
done
echo "$differences files differ"
[ "$differences" -eq 0 ]
