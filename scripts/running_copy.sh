# shellcheck shell=bash
# Sourced by scripts/run.sh: finds this user's pathwick that runs in this
# session, the one that `pathwick --show` would reach.

# The copy that listens on the control socket keeps its process id in the
# socket's lock file. Both lie where pathwick puts them: in XDG_RUNTIME_DIR
# when that is an absolute path to a folder of this user's that nobody else
# can enter, otherwise in "pathwick-UID" in the temporary folder (TMPDIR).
control_lock_file() {
  local folder=${TMPDIR:-/tmp} runtime=${XDG_RUNTIME_DIR:-}
  folder=${folder%/}/pathwick-$(id -u)
  if [[ $runtime == /* && -d $runtime && ! -L $runtime && -O $runtime && -w $runtime &&
    -x $runtime ]] && (((8#$(stat -c %a "$runtime") & 8#077) == 0)); then
    folder=$runtime
  fi
  echo "$folder/pathwick-control.lock"
}

# Prints the process id of the copy that listens, while it runs (false when
# none does); its program is then in $running_program, with " (deleted)" after
# it once the program was rebuilt under the running copy.
listening_copy() {
  local lock id
  lock=$(control_lock_file)
  [[ -O $lock ]] || return 1
  id=$(head -n 1 "$lock" 2>/dev/null) || return 1
  [[ $id =~ ^[0-9]+$ ]] || return 1
  running_program=$(readlink "/proc/$id/exe" 2>/dev/null) || return 1
  [[ ${running_program% (deleted)} == */pathwick ]] || return 1
  echo "$id"
}
