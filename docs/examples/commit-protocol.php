<?php
// A commit script that only speaks the output protocol: it reports progress for every file of the
// transaction and then success. Every line ends with a line feed; its first word says what it is.
//
// Started as: php/php -f commit-transaction.php -- LANGUAGE CONTEXT_FILE

$contextFile = $argv[2] ?? '';
$context = is_file($contextFile) ? file_get_contents($contextFile) : false;
if ($context === false) {
    // Marks the transaction as failed; the clean-up script runs afterwards.
    echo "ERROR Cannot read the script context file\n";
    exit(1);
}

// One "FilePaths" value per entry of the transaction.
$count = 0;
if (preg_match('#<key>FilePaths</key><values>(.*?)</values>#s', $context, $match)) {
    $count = substr_count($match[1], '<value><![CDATA[');
}

for ($i = 1; $i <= $count; $i++) {
    // "PROGRESS", a whole-number percentage, then the text the progress dialog shows.
    echo 'PROGRESS ', intdiv($i * 100, $count), " Delivered entry $i of $count\n";
}

// Only this line commits the transaction; the exit code is not looked at.
echo "SUCCESS\n";
