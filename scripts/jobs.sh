# Sourced by the scripts: the number of build and test jobs. `-j N`, `-jN`
# or `--jobs N` among the script's arguments, else QX_JOBS, else the
# script's default (QX_DEFAULT_JOBS, every core unless the script says
# otherwise). Sets `jobs`, and `args` to the other arguments in their order.
jobs=${QX_JOBS:-${QX_DEFAULT_JOBS:-$(nproc)}}
args=()
while [ $# -gt 0 ]; do
  case $1 in
    -j|--jobs) [ $# -ge 2 ] || { echo "$0: $1 needs a number" >&2; exit 2; }; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: the job count must be a positive number, not '$jobs'" >&2
  exit 2
fi
