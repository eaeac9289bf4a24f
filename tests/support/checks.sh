# Sourced by the test scripts that report check by check: "ok" on standard
# output, "FAIL" with its details on standard error, and $failed set to 1
# once one failed, for the exit status.

failed=0
pass() { echo "ok    $1"; }
fail() {
	echo "FAIL  $1" >&2
	shift
	for line in "$@"; do echo "      $line" >&2; done
	failed=1
}
