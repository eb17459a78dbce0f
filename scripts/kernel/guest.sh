#!/bin/sh
# Runs inside the guest, in the host's root: each step file in turn, each in
# its own shell, its checks and log under $KLEG_RESULTS/steps/NAME.
out=$KLEG_RESULTS
step_seconds=90
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME="$KLEG_SCRATCH" TMPDIR="$KLEG_SCRATCH" PYTHONDONTWRITEBYTECODE=1
cd "$KLEG_REPO" || exit 1
mkdir -p "$out/steps"
cut -d' ' -f1 /proc/uptime > "$out/uptime-at-steps"
echo "kleg: steps begin" > /dev/kmsg
for file in scripts/kernel/steps/*.sh; do
  name=$(basename "$file" .sh); name=${name#[0-9][0-9]-}
  if [ -n "$KLEG_STEPS" ]; then
    case ",$KLEG_STEPS," in *",$name,"*) ;; *) continue ;; esac
  fi
  dir="$out/steps/$name"
  mkdir -p "$dir"
  start=$(date +%s.%N)
  echo "kleg: step $name" > /dev/kmsg
  # A step that hangs is ended, and the others still run.
  STEP="$name" STEP_OUT="$dir" timeout "$step_seconds" \
    sh -c '. scripts/kernel/lib.sh && . "$1" && step_guest' step "$file" > "$dir/log" 2>&1
  rc=$?
  echo $rc > "$dir/rc"
  [ $rc != 124 ] || printf 'FAIL\t%s\n' "the step ran past its $step_seconds s" >> "$dir/checks"
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.1f\n", $2 - $1 }' > "$dir/seconds"
done
echo "kleg: steps end" > /dev/kmsg
dmesg > "$out/dmesg"
echo done > "$out/finished"
