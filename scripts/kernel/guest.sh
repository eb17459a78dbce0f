#!/bin/sh
# Runs inside the guest, in the host's root: each step file in turn, each in
# its own shell, its checks and log under /tmp/kleg/steps/NAME.
out=/tmp/kleg
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/tmp PYTHONDONTWRITEBYTECODE=1
cd "$KLEG_REPO" || exit 1
mkdir -p "$out/steps"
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
  (
    export STEP="$name" STEP_OUT="$dir"
    . scripts/kernel/lib.sh
    . "$file"
    step_guest
  ) > "$dir/log" 2>&1
  echo $? > "$dir/rc"
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.1f\n", $2 - $1 }' > "$dir/seconds"
done
echo "kleg: steps end" > /dev/kmsg
dmesg > "$out/dmesg"
echo done > "$out/finished"
