#!/usr/bin/env bash
# Runs the five demos and the tilted V under each overland scheme with its channel, on 1 and 8
# threads, with two programs, and compares every file they write (timing lines aside).
#   tools/compare_runs.sh <pluvo before> <pluvo after> <make_tilted_v> <scratch folder> [cells per side]
set -u
before=$(realpath "$1") after=$(realpath "$2") make_v=$(realpath "$3") scratch=$4 side=${5:-40}
examples=$(dirname "$(realpath "$0")")/../examples
rm -rf "$scratch" && mkdir -p "$scratch" && scratch=$(realpath "$scratch")
demos="demo:demo.prj demo-tables:demo_tables.prj demo-sediment:demo_sediment.prj
       demo-contaminant:demo_contaminant.prj demo-nutrients:demo_nutrients.prj"
schemes="explicit ade ade-pc"

run_all() {  # program label threads
  local pluvo=$1 out=$scratch/$2-$3
  for d in $demos; do
    mkdir -p "$out" && cp -r "$examples/${d%%:*}" "$out/"
    (cd "$out/${d%%:*}" && mkdir -p out && OMP_NUM_THREADS=$3 "$pluvo" "${d##*:}" > console.txt 2>&1;
     echo "exit $?" >> console.txt)
  done
  for s in $schemes; do
    mkdir -p "$out/v-$s" && "$make_v" "$out/v-$s" "$side" "$s" channel > /dev/null || return 1
    (cd "$out/v-$s" && OMP_NUM_THREADS=$3 "$pluvo" tiltv.prj > console.txt 2>&1; echo "exit $?" >> console.txt)
  done
}

# Lines that tell the time a run took or the threads it ran on.
timing='^([0-9]+: )?(total time|Run time:)|total time to init|total threads'
status=0
for t in 1 8; do
  run_all "$before" before "$t" && run_all "$after" after "$t" || { echo "a run could not be set up"; exit 2; }
  while IFS= read -r f; do
    rel=${f#"$scratch/before-$t/"}
    if ! cmp -s "$f" "$scratch/after-$t/$rel"; then
      if diff <(grep -Ev "$timing" "$f") <(grep -Ev "$timing" "$scratch/after-$t/$rel") > /dev/null 2>&1; then
        echo "same but for timing lines: $t threads, $rel"
      else
        echo "DIFFERENT: $t threads, $rel"; status=1
      fi
    fi
  done < <(find "$scratch/before-$t" -type f | sort)
  echo "$t threads: $(find "$scratch/before-$t" -type f | wc -l) files compared"
  [ "$(find "$scratch/before-$t" -type f | wc -l)" = "$(find "$scratch/after-$t" -type f | wc -l)" ] ||
    { echo "DIFFERENT: the file counts differ on $t threads"; status=1; }
done
exit $status
