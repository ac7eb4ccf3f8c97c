<?php
// Commit script of the tests. COMMIT_MODE is a comma-separated list of behaviours, one per call (the
// last one repeats); COMMIT_RECORD names a folder where each call leaves its arguments, its context
// file, with COMMIT_CONTEXT_XML a copy of the application's context file as it stood, its process id
// and where its open descriptors lead. COMMIT_REPORTS names the reports folder for the modes that
// act on it.
$record = getenv('COMMIT_RECORD');
$call = 0;
if ($record) {
    $call = count(glob("$record/commit-*.args"));
    file_put_contents("$record/commit-$call.args", json_encode(array_slice($argv, 1)));
    if ($argc > 2 && is_file($argv[2])) {
        copy($argv[2], "$record/commit-$call.context");
    }
    $xml = getenv('COMMIT_CONTEXT_XML');
    if ($xml && is_file($xml)) {
        copy($xml, "$record/commit-$call.context.xml");
    }
    file_put_contents("$record/commit-$call.pid", (string)getmypid());
    // What the script's open descriptors lead to, one a line.
    $links = array();
    foreach (scandir('/proc/self/fd') as $fd) {
        if ($fd[0] !== '.') {
            $links[] = (string)@readlink("/proc/self/fd/$fd");
        }
    }
    file_put_contents("$record/commit-$call.fds", implode("\n", $links));
}
// Until the test leaves the file "go" in the record folder, or a minute has passed.
function wait_for_go($record)
{
    for ($i = 0; $i < 1200 && !file_exists("$record/go"); $i++) {
        usleep(50000);
    }
}

$modes = explode(',', getenv('COMMIT_MODE') ?: 'success');
$mode = $modes[min($call, count($modes) - 1)];

switch ($mode) {
case 'success':
    echo "PROGRESS 50 Copying files\n";
    echo "SUCCESS\n";
    break;
case 'error':
    echo "ERROR Disk full\n";
    exit(1);
case 'error-success':
    echo "ERROR first\n";
    echo "SUCCESS\n";
    break;
case 'success-error':
    echo "SUCCESS\n";
    echo "ERROR late\n";
    break;
case 'bad-progress':
    echo "PROGRESS forty x\n";
    // Only a script that is still running after the bad line gets here.
    usleep(500000);
    echo "SUCCESS\n";
    break;
case 'silent':
    break;
case 'crlf':
    echo "PROGRESS 30 x\r\n";
    echo "SUCCESS\r\n";
    break;
case 'stderr':
    fwrite(STDERR, "PROGRESS 20 on standard error\n");
    fwrite(STDERR, "SUCCESS\n");
    break;
case 'exit-after-success':
    echo "SUCCESS\n";
    exit(7);
case 'no-line-end':
    echo "SUCCESS";
    break;
case 'many':
    for ($i = 0; $i < 5000; $i++) {
        echo 'PROGRESS ', $i % 101, " Step $i\n";
    }
    echo "SUCCESS\n";
    break;
case 'wait-cancel':
    // Runs until it is stopped; if the cancel never reaches it, it ends as a success.
    for ($i = 0; $i < 600; $i++) {
        echo "PROGRESS 10 Waiting for cancel\n";
        usleep(50000);
    }
    echo "SUCCESS\n";
    break;
case 'success-then-run':
    echo "PROGRESS 95 Almost done\nSUCCESS\n";
    for ($i = 0; $i < 20; $i++) {
        usleep(50000);
        echo "still running\n";
    }
    break;
case 'success-then-hang':
    // Reports success, then never ends unless the test lets it.
    echo "PROGRESS 95 Almost done\nSUCCESS\n";
    wait_for_go($record);
    touch("$record/finished");
    break;
case 'success-then-progress':
    echo "PROGRESS 95 Almost done\nSUCCESS\n";
    for ($i = 0; $i < 1200 && !file_exists("$record/go"); $i++) {
        echo "PROGRESS 96 Still going\n";
        usleep(50000);
    }
    touch("$record/finished");
    break;
case 'close-output':
    // Runs on with nothing to say, its output closed.
    echo "PROGRESS 10 Closing output\n";
    fclose(STDOUT);
    fclose(STDERR);
    wait_for_go($record);
    touch("$record/finished");
    break;
case 'long-line':
    echo str_repeat('x', 2 * 1024 * 1024);
    echo "\nSUCCESS\n";
    break;
case 'progress-wait':
    // Holds each of its progress lines (COMMIT_PROGRESS, one a line) up until the test has seen it and
    // left "go", which it takes away again, or gives up after a minute.
    foreach (explode("\n", getenv('COMMIT_PROGRESS') ?: 'PROGRESS 37 Halfway') as $line) {
        echo "$line\n";
        wait_for_go($record);
        @unlink("$record/go");
    }
    echo "SUCCESS\n";
    break;
case 'silent-cancel':
    // Silent until the test has pressed cancel, then one more line and a long pause before the end.
    echo "PROGRESS 10 Silent now\n";
    wait_for_go($record);
    touch("$record/woke");
    echo "PROGRESS 20 Woke up\n";
    for ($i = 0; $i < 200; $i++) {
        usleep(50000);
    }
    touch("$record/finished");
    echo "SUCCESS\n";
    break;
case 'background':
    // A child that keeps the output pipe open long after this script has ended.
    $pid = pcntl_fork();
    if ($pid === 0) {
        sleep(600);
        exit(0);
    }
    if ($record) {
        file_put_contents("$record/background.pid", (string)$pid);
    }
    echo "SUCCESS\n";
    break;
case 'replace-report':
    // A tool of the user deletes the report name that the transaction claimed and writes its own
    // file there.
    foreach (glob(getenv('COMMIT_REPORTS') . '/transaction_report_*.xml') as $claimed) {
        unlink($claimed);
        file_put_contents($claimed, "the tool's file");
    }
    echo "SUCCESS\n";
    break;
case 'await-replace':
    // Someone else acts on the reports folder meanwhile, until it leaves "replaced".
    touch("$record/replace");
    for ($i = 0; $i < 1200 && !file_exists("$record/replaced"); $i++) {
        usleep(50000);
    }
    echo "SUCCESS\n";
    break;
case 'replace-reports-folder':
    // The reports folder gives way to a file while the transaction runs.
    $reports = getenv('COMMIT_REPORTS');
    array_map('unlink', glob("$reports/*"));
    rmdir($reports);
    file_put_contents($reports, "a file where the folder was");
    echo "SUCCESS\n";
    break;
case 'remove-reports-folder':
    // The reports folder goes away while the transaction runs.
    $reports = getenv('COMMIT_REPORTS');
    array_map('unlink', glob("$reports/*"));
    rmdir($reports);
    echo "SUCCESS\n";
    break;
case 'fill-temp':
    // Leaves on the temporary files' disk what a failed upload may leave: a file that takes every
    // free byte.
    $context = file_get_contents($argv[2]);
    preg_match('#<key>TempFileDirectory</key><values><value><!\[CDATA\[(.*?)\]\]>#', $context, $m);
    $out = fopen($m[1] . 'partial', 'w');
    $block = str_repeat('x', 4096);
    while (@fwrite($out, $block) === 4096 && fflush($out)) {
    }
    fclose($out);
    echo "ERROR No space left\n";
    exit(1);
case 'fill-inodes':
    // Leaves empty files in the transaction folder until the temporary files' disk has no room for
    // one more name, as an upload of many small files may.
    $context = file_get_contents($argv[2]);
    preg_match('#<key>TempFileDirectory</key><values><value><!\[CDATA\[(.*?)\]\]>#', $context, $m);
    for ($i = 0; $i < 100000 && @touch($m[1] . "empty$i"); $i++) {
    }
    echo "ERROR No room for file $i\n";
    exit(1);
default:
    echo "ERROR unknown mode $mode\n";
}
