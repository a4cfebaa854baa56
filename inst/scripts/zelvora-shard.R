# Computes shards of a search into a checkpoint folder: the command line of
# zelvora::run_shard() for batch tasks (Slurm, PBS, SGE job arrays).
#
#   Rscript zelvora-shard.R --data FILE --decision COLUMN --folder DIR --shards N
#           --seed S [--shard I] [--tuple-size K] [--thresholds T]
#           [--discretizations D] [--focus NAME,NAME] [--engine E] [--threads N]
#           [--output ranking|tuples] [--threshold X] [--reduction max|mean]
#           [--spread S] [--pseudo-count P]
#
# --data is a CSV file (or an RDS file of your own) on storage that every task
# reads. --shard is the shard number; without it, the array task's number
# (SLURM_ARRAY_TASK_ID, PBS_ARRAY_INDEX, PBS_ARRAYID or SGE_TASK_ID), and
# without that every shard that no one has done or claimed. --threads, when
# not given, is what parallelly::availableCores() allows this task
# (SLURM_CPUS_PER_TASK and the like). Merge the folder afterwards with
# zelvora::rank_variables(checkpoint = DIR) (or gain_tuples() for tuples).

args <- commandArgs(trailingOnly = TRUE)
usage <- function(...) {
  message("zelvora-shard: ", ..., "\nsee the head of ",
          system.file("scripts", "zelvora-shard.R", package = "zelvora"), " for the usage")
  quit(status = 2L)
}
if (length(args) %% 2L != 0L || !all(startsWith(args[c(TRUE, FALSE)], "--"))) {
  usage("options come in pairs, as --name value")
}
given <- stats::setNames(as.list(args[c(FALSE, TRUE)]), sub("^--", "", args[c(TRUE, FALSE)]))
numbers <- c("shards", "shard", "seed", "tuple-size", "thresholds", "discretizations",
             "threads", "threshold", "spread", "pseudo-count")
texts <- c("data", "decision", "folder", "focus", "engine", "output", "reduction")
unknown <- setdiff(names(given), c(numbers, texts))
if (length(unknown) > 0L) usage("unknown option --", paste(unknown, collapse = ", --"))
for (name in intersect(names(given), numbers)) {
  value <- suppressWarnings(as.numeric(given[[name]]))
  if (is.na(value)) usage("--", name, " must be a number, not '", given[[name]], "'")
  given[[name]] <- value
}
missing <- setdiff(c("data", "decision", "folder", "shards", "seed"), names(given))
if (length(missing) > 0L) usage("needs --", paste(missing, collapse = ", --"))
task <- Sys.getenv(c("SLURM_ARRAY_TASK_ID", "PBS_ARRAY_INDEX", "PBS_ARRAYID", "SGE_TASK_ID"))
task <- suppressWarnings(as.numeric(task[nzchar(task) & task != "undefined"][1]))
shard <- if (!is.null(given$shard)) given$shard else if (!is.na(task)) task
call <- list(i = shard, n = given$shards, data = given$data, folder = given$folder,
             y = given$decision, seed = given$seed, tuple_size = given[["tuple-size"]],
             thresholds = given$thresholds, discretizations = given$discretizations,
             focus = if (!is.null(given$focus)) strsplit(given$focus, ",", fixed = TRUE)[[1]],
             engine = given$engine, threads = given$threads, output = given$output,
             threshold = given$threshold, reduction = given$reduction, spread = given$spread,
             pseudo_count = given[["pseudo-count"]])
call <- call[!vapply(call, is.null, logical(1)) | names(call) == "i"]
status <- tryCatch(do.call(zelvora::run_shard, call), error = function(e) {
  message("zelvora-shard: ", conditionMessage(e))
  quit(status = 1L)
})
print(status, row.names = FALSE)
