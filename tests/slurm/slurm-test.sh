#!/usr/bin/env bash
# A search as a Slurm job array of 12 tasks through the installed template, on
# a single-node Slurm on loopback started here (as root, from Debian's
# slurm-wlm and munge): some tasks are killed while they run, the merge names
# the missing shards, the array is resubmitted, and the merged result must
# equal the unsharded search. Usage: slurm-test.sh RLIB WORKDIR
set -euo pipefail
RLIB=$(realpath "$1")
WORK=$(realpath -m "$2")
CPUS=${SLURM_TEST_CPUS:-4}
rm -rf "$WORK" && mkdir -p "$WORK"/{state,spool,logs,run}
export R_LIBS="$RLIB"

# munge: a key of its own unless the machine has one, and its daemon.
if [ ! -s /etc/munge/munge.key ]; then
  dd if=/dev/urandom bs=1 count=1024 of=/etc/munge/munge.key 2>/dev/null
  chown munge:munge /etc/munge/munge.key && chmod 400 /etc/munge/munge.key
fi
mkdir -p /run/munge && chown munge:munge /run/munge
started_munge=""
if ! pgrep -x munged >/dev/null; then
  runuser -u munge -- /usr/sbin/munged && started_munge=$(cat /run/munge/munged.pid)
fi

cat >"$WORK/slurm.conf" <<CONF
ClusterName=zelvora-test
SlurmctldHost=localhost
SlurmctldPort=6917
SlurmdPort=6918
SlurmUser=root
AuthType=auth/munge
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/run/slurmctld.pid
SlurmdPidFile=$WORK/run/slurmd.pid
SlurmctldLogFile=$WORK/logs/slurmctld.log
SlurmdLogFile=$WORK/logs/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
KillWait=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$CPUS RealMemory=8000 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$WORK/slurm.conf"
stop() {
  for d in slurmd slurmctld; do
    [ -s "$WORK/run/$d.pid" ] && kill "$(cat "$WORK/run/$d.pid")" 2>/dev/null || true
  done
  [ -z "$started_munge" ] || kill "$started_munge" 2>/dev/null || true
}
trap stop EXIT
slurmctld -c
slurmd -c
for i in $(seq 60); do sinfo -h -o %t 2>/dev/null | grep -qE '^idle' && break; sleep 1; done
sinfo

# The data on "shared storage", and the search every task runs.
Rscript -e 'set.seed(3); x <- matrix(rnorm(500 * 700), 500, dimnames = list(NULL, paste0("g", 1:700)))
  d <- data.frame(x, class = ifelse(xor(x[, 5] > 0, x[, 40] > 0), "case", "control"))
  write.csv(d, file.path(commandArgs(TRUE)[1], "data.csv"), row.names = FALSE)' "$WORK"
export ZELVORA_DATA="$WORK/data.csv" ZELVORA_DECISION=class ZELVORA_FOLDER="$WORK/folder"
export ZELVORA_SHARDS=12 ZELVORA_SEARCH="--tuple-size 3 --seed 11"
TEMPLATE=$(Rscript -e 'cat(system.file("slurm", "zelvora-array.sh", package = "zelvora"))')
submit() {
  sbatch --parsable --export=ALL --cpus-per-task=1 --chdir="$WORK/logs" \
    --output="$WORK/logs/task-%A_%a.log" "$@" "$TEMPLATE"
}
wait_job() { while squeue -h -j "$1" 2>/dev/null | grep -q .; do sleep 1; done; }

job=$(submit --array=1-12)
echo "Submitted array $job; killing tasks 2, 6 and 9 once they run"
killed=""
for t in 2 6 9; do
  for i in $(seq 120); do
    state=$(squeue -h -j "${job}_$t" -o %t 2>/dev/null || true)
    [ "$state" = R ] && break
    [ -z "$state" ] && break
    sleep 0.5
  done
  if [ "$(squeue -h -j "${job}_$t" -o %t 2>/dev/null || true)" = R ]; then
    sleep 1
    scancel --signal=KILL --full "${job}_$t" && killed="$killed $t"
  fi
done
wait_job "$job"
echo "Killed:$killed"
ls "$WORK/folder"
Rscript -e 'r <- tryCatch(zelvora::rank_variables(checkpoint = Sys.getenv("ZELVORA_FOLDER")),
                          error = function(e) conditionMessage(e))
  if (is.character(r)) cat("Merge before the resubmission:", r, "\n") else
    cat("Every shard was there before the resubmission\n")'
[ -n "$killed" ] || { echo "no task was killed while it ran"; exit 1; }

job=$(submit --array=1-12)
echo "Resubmitted the whole array as $job: finished shards are skipped"
wait_job "$job"
grep -h "present\|computed" "$WORK"/logs/task-"$job"_*.log | sort | uniq -c | sort -rn | head
Rscript -e 'library(zelvora)
  d <- read.csv(Sys.getenv("ZELVORA_DATA"))
  whole <- rank_variables(d[names(d) != "class"], d$class, tuple_size = 3, seed = 11,
                          threads = 4, p_values = "none")
  merged <- rank_variables(checkpoint = Sys.getenv("ZELVORA_FOLDER"))
  attr(whole, "parameters") <- attr(merged, "parameters") <- NULL
  stopifnot(identical(merged, whole))
  cat("The merged 12-task array equals the unsharded search.\n")'
