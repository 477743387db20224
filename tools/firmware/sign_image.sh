#!/usr/bin/env bash
# Makes a publisher's key pair, and signs firmware images so that QUILLON burns them.
#   tools/firmware/sign_image.sh keygen [--password] DIR
#       DIR/quillon-publisher.pub (give it to the programs that should trust you) and
#       DIR/quillon-publisher.key (keep it secret; with --password minisign encrypts it and asks
#       for the password at every signature)
#   tools/firmware/sign_image.sh sign --key KEY --type TYPE --subtype SUBTYPE --kind rom|flash|logo
#       --version VERSION [--md5-trailer] [--legacy] IMAGE [PUBLISHED]
#       Signs the file exactly as the update server will serve it: IMAGE itself, or PUBLISHED, a
#       copy of IMAGE with the MD5 trailer appended (--md5-trailer).  The signature goes beside
#       it as <file>.minisig, with the trusted comment
#       "quillon-firmware type=TYPE subtype=SUBTYPE kind=KIND version=VERSION".
set -euo pipefail

die() {
  echo "sign_image.sh: $*" >&2
  exit 2
}

command -v minisign >/dev/null || die "the minisign tool is missing (apt-get install minisign)"

keygen() {
  local plain=(-W)
  if [ "${1:-}" = --password ]; then
    plain=()
    shift
  fi
  [ $# -eq 1 ] || die "keygen takes the folder of the new key pair"
  mkdir -p "$1"
  [ -e "$1/quillon-publisher.key" ] && die "$1/quillon-publisher.key exists; not overwritten"
  minisign -G "${plain[@]}" -p "$1/quillon-publisher.pub" -s "$1/quillon-publisher.key" >/dev/null
  chmod 600 "$1/quillon-publisher.key"
  echo "$1/quillon-publisher.pub"
}

sign() {
  local key="" type="" subtype="" kind="" version="" trailer=0 legacy=()
  while [ $# -gt 0 ]; do
    case $1 in
      --key) key=$2; shift 2 ;;
      --type) type=$2; shift 2 ;;
      --subtype) subtype=$2; shift 2 ;;
      --kind) kind=$2; shift 2 ;;
      --version) version=$2; shift 2 ;;
      --md5-trailer) trailer=1; shift ;;
      --legacy) legacy=(-l); shift ;;
      --) shift; break ;;
      -*) die "unknown option $1" ;;
      *) break ;;
    esac
  done
  [ $# -ge 1 ] && [ $# -le 2 ] || die "sign takes IMAGE [PUBLISHED]"
  [ -n "$key" ] && [ -n "$type" ] && [ -n "$subtype" ] && [ -n "$version" ] ||
    die "--key, --type, --subtype, --kind and --version are needed"
  case $kind in rom | flash | logo) ;; *) die "--kind is rom, flash or logo" ;; esac
  local image=$1 published=${2:-$1}
  [ -f "$image" ] || die "$image is not a file"
  if [ "$trailer" = 1 ]; then
    [ "$published" != "$image" ] || die "--md5-trailer writes a new file: name it (PUBLISHED)"
    # The trailer of the update server: the magic, then the image's MD5 in 32 hex digits.
    { cat "$image"; printf 'md5_check-v1.0.0%s' "$(md5sum <"$image" | cut -c1-32)"; } >"$published"
  fi
  minisign -S "${legacy[@]}" -s "$key" -m "$published" -x "$published.minisig" \
    -t "quillon-firmware type=$type subtype=$subtype kind=$kind version=$version" >/dev/null
  echo "$published.minisig"
}

case ${1:-} in
  keygen) shift; keygen "$@" ;;
  sign) shift; sign "$@" ;;
  *) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 2 ;;
esac
