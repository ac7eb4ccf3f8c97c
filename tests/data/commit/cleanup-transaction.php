<?php
// Clean-up script of the tests: leaves its arguments and context in COMMIT_RECORD, and whether the
// transaction folder named in the context still existed.
$record = getenv('COMMIT_RECORD');
if ($record) {
    $call = count(glob("$record/cleanup-*.args"));
    file_put_contents("$record/cleanup-$call.args", json_encode(array_slice($argv, 1)));
    $context = $argc > 2 ? file_get_contents($argv[2]) : '';
    file_put_contents("$record/cleanup-$call.context", $context);
    if (preg_match('/<!\[CDATA\[(.*?)\]\]>/', $context, $m)) {
        file_put_contents("$record/cleanup-$call.folder", is_dir($m[1]) ? 'exists' : 'missing');
    }
}
// CLEANUP_MODE "hang" prints a line and then waits for the file "go" in COMMIT_RECORD, for up to a
// minute; "close-output" does the same with its output closed; "hang-long" prints three megabytes
// first.
$mode = getenv('CLEANUP_MODE');
if ($mode === 'hang' || $mode === 'close-output' || $mode === 'hang-long') {
    echo str_repeat('y', $mode === 'hang-long' ? 3 * 1024 * 1024 : 1000), "TAIL\n";
    if ($mode === 'close-output') {
        fclose(STDOUT);
        fclose(STDERR);
    }
    touch("$record/cleanup-waiting");
    for ($i = 0; $i < 1200 && !file_exists("$record/go"); $i++) {
        usleep(50000);
    }
    touch("$record/cleanup-finished");
}
echo "cleaned\n";
