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
echo "cleaned\n";
