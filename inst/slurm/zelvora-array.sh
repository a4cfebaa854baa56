#!/bin/bash
# A zelvora search as a Slurm job array, one task per shard, into a
# checkpoint folder on shared storage. Edit the settings below, then
#   sbatch zelvora-array.sh
# A task that fails or is killed leaves its shard to a resubmission
# (sbatch --array=3,7 zelvora-array.sh); finished shards are never redone.
# When every task is done, merge in R:
#   zelvora::rank_variables(checkpoint = "<the folder>")
#SBATCH --job-name=zelvora
#SBATCH --array=1-12
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=1G
#SBATCH --time=04:00:00
#SBATCH --output=zelvora-%A_%a.log

# The data (a CSV file with the decision as a column) and the folder, both on
# storage that every node reads; the number of shards is the array's size.
DATA=${ZELVORA_DATA:-$HOME/search/data.csv}
DECISION=${ZELVORA_DECISION:-class}
FOLDER=${ZELVORA_FOLDER:-$HOME/search/run1}
SHARDS=${ZELVORA_SHARDS:-12}
# The search: every task must give the same settings (the folder refuses others).
SEARCH=${ZELVORA_SEARCH:---tuple-size 3 --seed 1}

set -euo pipefail
SCRIPT=$(Rscript -e 'cat(system.file("scripts", "zelvora-shard.R", package = "zelvora"))')
# The task's thread count comes from --cpus-per-task (SLURM_CPUS_PER_TASK).
# shellcheck disable=SC2086
exec Rscript "$SCRIPT" --data "$DATA" --decision "$DECISION" --folder "$FOLDER" \
  --shards "$SHARDS" --shard "$SLURM_ARRAY_TASK_ID" $SEARCH
